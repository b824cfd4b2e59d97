// Galdeco end to end: three integers and the largest of them.
#include <string>

#include <gtest/gtest.h>

#include "transcript.hpp"

namespace {

using transcript::Case;

// The result follows the only prompt directly, with no line break between them, however many lines
// the input takes.
Case largest(const std::string& name, const std::string& input, const std::string& result) {
    return Case{name, input, "Introduzca los tres numeros:El Maximo es: " + result};
}

class Galdeco : public testing::TestWithParam<Case> {};

TEST_P(Galdeco, Transcript) {
    transcript::check(GetParam());
}

// A number beyond the bounds is held at the nearest one and reading goes on: were -3000000000
// wrapped to 32 bits, it would be 1294967296 and win over -5. A word that is no number ends the
// reading, and the numbers not read count as 0, so "-3 x 5" compares -3, 0 and 0. The negative
// numbers typed first let that 0 show.
INSTANTIATE_TEST_SUITE_P(
    Cases, Galdeco,
    testing::Values(largest("largest in the middle", "3 9 5\n", "9"),
                    largest("largest last", "1 2 3\n", "3"),
                    largest("largest first", "7 2 5\n", "7"), largest("tie last", "2 7 7\n", "7"),
                    largest("tie first", "7 7 2\n", "7"), largest("all equal", "4 4 4\n", "4"),
                    largest("negatives", "-5 -2 -9\n", "-2"),
                    largest("bounds", "-2147483648 2147483647 0\n", "2147483647"),
                    largest("bounds reversed", "0 -2147483648 2147483647\n", "2147483647"),
                    largest("beyond the bounds", "-99999999999 -3000000000 -5\n", "-5"),
                    largest("three lines", "3\n\n9\n5 and more\n", "9"),
                    largest("second not a number", "-3 x 5\n", "0"),
                    largest("first not a number", "x 5 6\n", "0"),
                    largest("input ends after two", "-3 -4", "0"), largest("no input", "", "0")),
    transcript::CaseName());

}  // namespace
