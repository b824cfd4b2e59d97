// Fernalda end to end: the mean and the count, and the Poisson probability, checked against
// the true probability rounded to a Real.
#include <string>

#include <gtest/gtest.h>

#include "transcript.hpp"

namespace {

using transcript::Case;

// Builds a case from its name, the lines typed and the probability as printed with its six
// decimals. Everything before the result is the same for each case, so it is added here. The
// replies typed are not part of that text, which is why the answer follows "periodo:" on the same
// line.
Case probability(const std::string& name, const std::string& input, const std::string& result) {
    return Case{name, input,
                "Introduzca el numero de ocurrencias de un fenomeno por periodo de tiempo \n"
                " y el numero de ocurrrencias por periodo:La Fernalda es: " +
                    result};
}

// Holds no state: it only ties the test body to the table of cases, which must name this same
// class.
class Fernalda : public testing::TestWithParam<Case> {};

TEST_P(Fernalda, Transcript) {
    transcript::check(GetParam());
}

// A reply that can't be read counts as 0: "2.5 x" gives e^-2.5 = 0.082085, and no input gives mean
// 0 and count 0, so 1. A negative count divides by 1: mean 2 and count -1 give e^-2 * 2^-1 =
// 0.067668. From count 171 on, the factorial no longer fits a double, though the probability does:
// 200 and 200 must still give 0.028198, not inf or nan.
INSTANTIATE_TEST_SUITE_P(
    Cases, Fernalda,
    testing::Values(probability("mean 2.5 count 3", "2.5 3\n", "0.213763"),
                    // A decimal comma ends the mean at 2, and ",5" is no count: 0.
                    probability("a comma for the decimal point", "2,5 3\n", "0.135335"),
                    probability("mean 10 count 10", "10\n10\n", "0.125110"),
                    probability("count typed 3.7", "2.5 3.7\n", "0.213763"),
                    probability("mean 1 count 0", "1 0\n", "0.367879"),
                    probability("mean 1 count 1", "1 1\n", "0.367879"),
                    probability("mean 0 count 0", "0 0\n", "1.000000"),
                    probability("mean 0 count 5", "0 5\n", "0.000000"),
                    probability("mean 2 count -1", "2 -1\n", "0.067668"),
                    probability("mean -1 count 3", "-1 3\n", "-0.453047"),
                    probability("mean 4 count 12", "4 12\n", "0.000642"),
                    probability("mean 10 count 13", "10 13\n", "0.072908"),
                    probability("mean 2.5 count 13", "2.5 13\n", "0.000002"),
                    probability("mean -3 count 13", "-3 13\n", "-0.005143"),
                    probability("mean 15 count 20", "15 20\n", "0.041810"),
                    probability("mean 170 count 170", "170 170\n", "0.030582"),
                    probability("mean 200 count 200", "200 200\n", "0.028198"),
                    probability("mean 1000 count 1000", "1000 1000\n", "0.012615"),
                    probability("mean 1000 count 990", "1000 990\n", "0.012058"),
                    probability("mean 100000 count 100000", "100000 100000\n", "0.001262"),
                    probability("largest count", "2147483647 2147483647\n", "0.000009"),
                    probability("mean 0 count -1", "0 -1\n", "inf"),
                    probability("mean -1000 count 3", "-1000 3\n", "-inf"),
                    probability("huge mean", "1e30 5\n", "0.000000"),
                    probability("mean not a number", "nan 3\n", "nan"),
                    probability("count not a number", "2.5 x\n", "0.082085"),
                    probability("mean not typed", "x 3\n", "1.000000"),
                    probability("no input", "", "1.000000")),
    transcript::CaseName());

}  // namespace
