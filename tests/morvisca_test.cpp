// Morvisca end to end: seconds in whole minutes, whole hours and whole days.
#include <string>

#include <gtest/gtest.h>

#include "transcript.hpp"

namespace {

using transcript::Case;

// Builds one case from a line of input and the figures expected in the answer. `seg` is separate
// from `input` because the program prints the number it read, not the text typed: "99999999999"
// comes back as 2147483647 and "120 segundos" as 120.
Case seconds(const std::string& input, const std::string& seg, const std::string& min,
             const std::string& hor, const std::string& dia) {
    // The literal breaks off after \xED because a hex escape takes in every hex digit that
    // follows, and the "a" of "as" is one.
    return Case{"seconds " + input, input + "\n",
                "Introduzca los segundos que desea convertir:" + seg + " segundos son " + min +
                    " minutos, " + hor + " horas \n y " + dia +
                    " d\xED"
                    "as."};
}

class Morvisca : public testing::TestWithParam<Case> {};

TEST_P(Morvisca, Transcript) {
    transcript::check(GetParam());
}

// Each figure converts the whole input, not what the larger unit leaves over: 90000 gives 1500
// minutes, 25 hours and 1 day. Quotients are cut toward zero, so -59 gives 0 minutes and -61 gives
// -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, Morvisca,
    testing::Values(
        seconds("0", "0", "0", "0", "0"), seconds("59", "59", "0", "0", "0"),
        seconds("60", "60", "1", "0", "0"), seconds("3661", "3661", "61", "1", "0"),
        seconds("3600", "3600", "60", "1", "0"), seconds("86399", "86399", "1439", "23", "0"),
        seconds("86400", "86400", "1440", "24", "1"), seconds("90000", "90000", "1500", "25", "1"),
        seconds("-59", "-59", "0", "0", "0"), seconds("-61", "-61", "-1", "0", "0"),
        seconds("-3601", "-3601", "-60", "-1", "0"),
        seconds("2147483647", "2147483647", "35791394", "596523", "24855"),
        seconds("-2147483648", "-2147483648", "-35791394", "-596523", "-24855"),
        seconds("99999999999", "2147483647", "35791394", "596523", "24855"),
        seconds("120 segundos", "120", "2", "0", "0"), seconds("muchos", "0", "0", "0", "0")),
    transcript::CaseName());

}  // namespace
