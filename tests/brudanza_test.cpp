// Brudanza end to end: the eleven prompts, the reads between them and the ten display lines.
#include <string>

#include <gtest/gtest.h>

#include "terminal.hpp"
#include "transcript.hpp"

namespace {

using transcript::Case;

// The replies never appear among the prompts here, so they run together; only the date heading
// ends its own line. Of the eleven prompts that heading alone takes no reply, which leaves ten
// values to read. The escape \xF1 is a single byte and ends at the "o", which is no hexadecimal
// digit.
const std::string kPrompts =
    "Nombre Empleado:Edad del Empleado:Estado Civil del Empleado:Altura del Empleado"
    "Peso del Empleado:Introduzca la fecha de nacimiento:\nIntroduzca dia de nacimiento:"
    "Introduzca mes de nacimiento:Introduzca a\xF1o de nacimiento:Introduzca el salario:"
    "Introduzca las horas trabajadas:";

// Takes the values as the text expected on screen, so a case spells out truncation, rounding and
// sign itself. The date comes joined: day 5, month -3 and year -1990 are "5--3--1990", each minus
// following a separating hyphen.
std::string display(const std::string& nombre, const std::string& edad, const std::string& estado,
                    const std::string& altura, const std::string& peso, const std::string& fecha,
                    const std::string& salario, const std::string& horas) {
    // The name and the status are each followed by an empty line, the other values by a single
    // line break. These breaks are part of the expected text.
    return kPrompts + "El empleado es:" + nombre + "\n\nLa edad del empleado es: " + edad +
           "\nEstado Civil:" + estado + "\n\nLa altura del empleado es: " + altura +
           "\nEl peso del empleado es: " + peso + "\nEl empleado nacio el dia: " + fecha +
           "\nEl salario del empleado es: " + salario + "\nlas horas trabajadas son: " + horas +
           "\n";
}

// One reply per line in prompt order, the date taking three lines: 5, 3 and 1990. The salary
// 1500.50 is expected back with six decimals, as 1500.500000.
const std::string kJuan = "Juan Perez\n30\nCasado\n180\n75\n5\n3\n1990\n1500.50\n40\n";

class Brudanza : public testing::TestWithParam<Case> {};

TEST_P(Brudanza, Transcript) {
    transcript::check(GetParam());
}

// What a read leaves behind decides the later values. After "30 160" the 160 is dropped with the
// rest of the age line, so 55 becomes the height, 1 the weight, 2-3-4 the date, 5 the salary, and
// the hours find no input and show 0. A word such as "alto" is not consumed by a failed number
// read, so it stops each number after it too and all show 0. Names and statuses keep at most 19
// characters, and the excess does not spill into the next reply.
INSTANTIATE_TEST_SUITE_P(
    Cases, Brudanza,
    testing::Values(
        Case{"one reply per line", kJuan,
             display("Juan Perez", "30", "Casado", "180", "75", "5-3-1990", "1500.500000", "40")},
        Case{"extra text on the age line",
             "Ana\n30 anyos y 2 meses\n Viuda y feliz \n160\n55\n1\n2\n3\n4\n5\n",
             display("Ana", "30", " Viuda y feliz ", "160", "55", "1-2-3", "4.000000", "5")},
        Case{"the height on the age's line is lost", "Ana\n30 160\nX\n55\n1\n2\n3\n4\n5\n",
             display("Ana", "30", "X", "55", "1", "2-3-4", "5.000000", "0")},
        Case{"a comma for the salary's decimal point", "Ana\n30\nX\n1\n2\n3\n4\n5\n1500,50\n40\n",
             display("Ana", "30", "X", "1", "2", "3-4-5", "1500.000000", "0")},
        Case{"a word in place of the age", "Ana\ntreinta\nSoltera\n160\n55\n1\n2\n3\n4\n5\n",
             display("Ana", "0", "Soltera", "160", "55", "1-2-3", "4.000000", "5")},
        Case{"height and weight on one line", "Ana\n30\nSoltera\n160 55\n1 2 3\n4\n5\n",
             display("Ana", "30", "Soltera", "160", "55", "1-2-3", "4.000000", "5")},
        Case{"everything after the status on one line", "Ana\n30\nX\n160 55 1 2 3 2.5e3 40\n",
             display("Ana", "30", "X", "160", "55", "1-2-3", "2500.000000", "40")},
        Case{"a word in place of the height", "Ana\n30\nSoltera\nalto\n55\n1\n2\n3\n4\n5\n",
             display("Ana", "30", "Soltera", "0", "0", "0-0-0", "0.000000", "0")},
        Case{"hours with a fraction", "Ana\n30\nX\n1\n2\n3\n4\n5\n1500.50\n40.5\n",
             display("Ana", "30", "X", "1", "2", "3-4-5", "1500.500000", "40")},
        Case{"negative date, leading zeros", "Ana\n-1\nX\n0\n0\n05\n-3\n-1990\n-7\n-8\n",
             display("Ana", "-1", "X", "0", "0", "5--3--1990", "-7.000000", "-8")},
        Case{"a salary that is no number, with its sign", "Ana\n30\nX\n1\n2\n3\n4\n5\n-nan\n7\n",
             display("Ana", "30", "X", "1", "2", "3-4-5", "-nan", "7")},
        Case{"the largest salary there is", "Ana\n30\nX\n1\n2\n3\n4\n5\n3.4028234e38\n7\n",
             display("Ana", "30", "X", "1", "2", "3-4-5",
                     "340282346638528859811704183484516925440.000000", "7")},
        Case{"a salary halfway between two millionths",
             "Ana\n30\nX\n1\n2\n3\n4\n5\n-0.0078125\n7\n",
             display("Ana", "30", "X", "1", "2", "3-4-5", "-0.007812", "7")},
        Case{"empty name and status", "\n30\n\n1\n2\n3\n4\n5\n6\n7\n",
             display("", "30", "", "1", "2", "3-4-5", "6.000000", "7")},
        Case{"texts longer than their fields",
             "Maria de los Angeles Gomez\n30\nCasada en segundas nupcias\n1\n2\n3\n4\n5\n6\n7\n",
             display("Maria de los Angele", "30", "Casada en segundas ", "1", "2", "3-4-5",
                     "6.000000", "7")},
        Case{"end of input early", "Ana\n30\n",
             display("Ana", "30", "", "0", "0", "0-0-0", "0.000000", "0")},
        Case{"no input at all", "", display("", "0", "", "0", "0", "0-0-0", "0.000000", "0")}),
    transcript::CaseName());

TEST(BrudanzaTerminal, WaitsForTheStatusButNotForAWeightTypedAhead) {
    transcript::Terminal t;
    EXPECT_EQ(t.shows("Nombre Empleado:"), "Nombre Empleado:");
    t.type("Ana\n");
    EXPECT_EQ(t.shows("Edad del Empleado:"), "Edad del Empleado:");
    // The extra word must not be taken as the status: the program has to drop it and still wait at
    // the next prompt.
    t.type("30 anyos\n");
    EXPECT_EQ(t.shows("Estado Civil del Empleado:"), "Estado Civil del Empleado:");
    EXPECT_EQ(t.shows_nothing_more(), "");
    t.type("Soltera\n");
    EXPECT_EQ(t.shows("Altura del Empleado"), "Altura del Empleado");
    // The 55 is already there when the weight is asked for, so that prompt, the date heading and
    // the day prompt come out in one run.
    t.type("160 55\n");
    const std::string next =
        "Peso del Empleado:Introduzca la fecha de nacimiento:\n"
        "Introduzca dia de nacimiento:";
    EXPECT_EQ(t.shows(next), next);
    // With 55 used up, the day has no reply yet, so the month prompt must not appear.
    EXPECT_EQ(t.shows_nothing_more(), "");
    // Five values, from the day to the hours, were never typed, and the expected result is still
    // 0.
    EXPECT_EQ(t.finish(), 0);
}

}  // namespace
