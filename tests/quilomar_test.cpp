// Quilomar end to end: the radius, its refusal when negative, and the three measures.
#include <string>

#include <gtest/gtest.h>

#include "transcript.hpp"

namespace {

using transcript::Case;

const std::string kPrompt = "Escriba el radio de la circunferencia:\t";
// Must stay below kPrompt: namespace-scope strings in one file are initialized in order of
// definition, and this one copies kPrompt.
const std::string kRefused = kPrompt + "Error, el radio negativo no existe";

// The figures come as text, not numbers, so that a sign on zero, "inf" and "nan" are expected
// exactly as printed. No line break separates the prompt's tab from the first label.
std::string measures(const std::string& area, const std::string& perimeter,
                     const std::string& volume) {
    return kPrompt + "El area de la circunferencia sera: " + area +
           "\nEl perimetro de la circunferencia sera: " + perimeter +
           "\nEl volumen de la esfera asociada a la circunferencia sera: " + volume + "\n";
}

class Quilomar : public testing::TestWithParam<Case> {};

TEST_P(Quilomar, Transcript) {
    transcript::check(GetParam());
}

// The expected digits are those of single precision: radius 10 gives 314.159271, where a double
// would print 314.159265. At 1e13 the area, about 3.1e26, still fits a float, but the volume,
// about 4.2e39, exceeds its maximum near 3.4e38 and becomes "inf". Minus zero is not below zero,
// so it is measured: squaring drops its sign, while the perimeter and the cube keep it.
INSTANTIATE_TEST_SUITE_P(
    Cases, Quilomar,
    testing::Values(
        Case{"radius 0", "0\n", measures("0.000000", "0.000000", "0.000000")},
        Case{"radius 1", "1\n", measures("3.141593", "6.283185", "4.188790")},
        Case{"radius 2", "2\n", measures("12.566371", "12.566371", "33.510323")},
        Case{"radius 10", "10\n", measures("314.159271", "62.831852", "4188.790039")},
        Case{"radius 2.5", "2.5\n", measures("19.634954", "15.707963", "65.449844")},
        Case{"a comma for the decimal point", "2,5\n",
             measures("12.566371", "12.566371", "33.510323")},  // radius 2
        Case{"radius 1e13", "1e13\n",
             measures("314159267195670479427862528.000000", "62831852519424.000000", "inf")},
        Case{"radius 1 and more text", "1 metro\n", measures("3.141593", "6.283185", "4.188790")},
        Case{"negative radius", "-0.5\n", kRefused},
        Case{"negative infinite radius", "-inf\n", kRefused},
        Case{"minus zero", "-0\n", measures("0.000000", "-0.000000", "-0.000000")},
        Case{"negative radius that rounds to minus zero", "-1e-50\n",
             measures("0.000000", "-0.000000", "-0.000000")},
        Case{"radius not a number", "nan\n", measures("nan", "nan", "nan")},
        Case{"a word", "radio\n", measures("0.000000", "0.000000", "0.000000")},
        Case{"no input", "", measures("0.000000", "0.000000", "0.000000")}),
    transcript::CaseName());

}  // namespace
