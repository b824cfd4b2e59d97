// Tarvelo and Brudanza at a terminal that speaks UTF-8: the letters show right, and what is
// typed reaches the fields and "notas.txt" as the Windows-1252 bytes of a Windows console.
#include <string>

#include <gtest/gtest.h>

#include "terminal.hpp"
#include "transcript.hpp"

namespace {

using transcript::Terminal;
using transcript::TerminalOptions;

// Tarvelo's opening, in the bytes of the console it runs on.
std::string opening(bool utf8) {
    const std::string a = utf8 ? "\xC3\xA1" : "\xE1";
    const std::string i = utf8 ? "\xC3\xAD" : "\xED";
    return "Ingrese el numero de estudiantes: 1- Listado de todos los estudiantes.\n"
           "2- El promedio de un estudiante dado.\n3- El m" +
           a + "ximo y m" + i +
           "nimo promedios.\n4- Visualizar los datos de un estudiante.\n5- Salir\n"
           "Ingrese la opcion que desea: ESTUDIANTE 0\nCarnet: Nombre: Nota 1: Nota 2: Nota 3: "
           "Tarea: Examen Final: ";
}

struct Typed {
    std::string name;
    bool utf8;
    std::string carnet;  // as typed, one line
    std::string nombre;
    std::string echo;  // the record's echo as the terminal shows it
    std::string file;  // the record in "notas.txt"
};

void PrintTo(const Typed& typed, std::ostream* os) {
    *os << typed.name;
}

class TarveloTyped : public testing::TestWithParam<Typed> {};

// The whole dialogue is typed ahead, one line after another.
TEST_P(TarveloTyped, ShowsAndStoresTheLetters) {
    const Typed& c = GetParam();
    TerminalOptions options;
    options.utf8 = c.utf8;
    Terminal t(options);
    t.type("1\n1\n" + c.carnet + "\n" + c.nombre + "\n1\n2\n3\n4\n5\n");
    const std::string shown = opening(c.utf8) + c.echo;
    EXPECT_EQ(t.shows(shown), shown);
    EXPECT_EQ(t.finish(), 0);
    EXPECT_EQ(t.file("notas.txt"), c.file);
}

const std::string kN = "\xC3\x91";   // Ñ in UTF-8
const std::string kn = "\xC3\xB1";   // ñ
const std::string kE = "\xC3\xA9";   // é
const std::string kNo = "\xC5\x91";  // ő, which Windows-1252 lacks
const std::string kEmoji = "\xF0\x9F\x98\x80";

std::string times(const std::string& text, int count) {
    std::string repeated;
    for (int i = 0; i < count; ++i) {
        repeated += text;
    }
    return repeated;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TarveloTyped,
    testing::Values(Typed{"accented letters", true, kN + "-17", "Jos" + kE,
                          kN + "-17 Jos" + kE + " 1 2 3 4 5 ", "\xD1-17 Jos\xE9 1 2 3 4 5 "},
                    Typed{"fields count letters, not bytes", true, times(kN, 10), times(kn, 45),
                          times(kN, 7) + " " + times(kn, 39) + " 1 2 3 4 5 ",
                          std::string(7, '\xD1') + " " + std::string(39, '\xF1') + " 1 2 3 4 5 "},
                    Typed{"letters Windows-1252 lacks", true, "A" + kNo + "B", "Ana" + kEmoji,
                          "A?B Ana? 1 2 3 4 5 ", "A?B Ana? 1 2 3 4 5 "},
                    Typed{"invalid sequences", true, "A\xC3(\xFF", "\x80x", "A?(? ?x 1 2 3 4 5 ",
                          "A?(? ?x 1 2 3 4 5 "},
                    Typed{"the euro sign and the undefined bytes", true, "\xE2\x82\xAC-1", "x",
                          "\xE2\x82\xAC-1 x 1 2 3 4 5 ", "\x80-1 x 1 2 3 4 5 "},
                    Typed{"without IUTF8 bytes pass unchanged", false, "\xD1-17", "Jos\xE9",
                          "\xD1-17 Jos\xE9 1 2 3 4 5 ", "\xD1-17 Jos\xE9 1 2 3 4 5 "}),
    [](const testing::TestParamInfo<Typed>& param) {
        std::string name;
        for (const char c : param.param.name) {
            name += c == ' ' || c == ',' || c == '-' ? '_' : c;
        }
        return name;
    });

// Tarvelo's one record fed from a file of Windows-1252 bytes, shown on a UTF-8 terminal: each
// stream decides for itself, so only the output converts.
void check_fed_from_a_file(const std::string& carnet, const std::string& nombre,
                           const std::string& shown_texts) {
    TerminalOptions options;
    options.utf8 = true;
    options.input_file = "1\n1\n" + carnet + "\n" + nombre + "\n1\n2\n3\n4\n5\n";
    Terminal t(options);
    const std::string shown = opening(true) + shown_texts + " 1 2 3 4 5 ";
    EXPECT_EQ(t.shows(shown), shown);
    EXPECT_EQ(t.finish(), 0);
    EXPECT_EQ(t.file("notas.txt"), carnet + " " + nombre + " 1 2 3 4 5 ");
}

TEST(Utf8Terminal, OnlyTheOutputConvertsWhenInputIsAFile) {
    check_fed_from_a_file("\xD1-17", "Jos\xE9", kN + "-17 Jos" + kE);
}

TEST(Utf8Terminal, TheFiveUndefinedBytesShowAsReplacementCharacters) {
    check_fed_from_a_file("\x81\x8D\x8F\x90\x9D", "x", times("\xEF\xBF\xBD", 5) + " x");
}

TEST(Utf8Terminal, BrudanzaShowsItsPromptAndAName) {
    TerminalOptions options;
    options.utf8 = true;
    options.command = {std::getenv("BRUDANZA")};
    Terminal t(options);
    t.type("Bego" + kn + "a Ib\xC3\xA1" + kn + "ez\n30\nCasada\n170\n60\n5\n3\n1990\n1500\n40\n");
    const std::string shown =
        "Nombre Empleado:Edad del Empleado:Estado Civil del Empleado:Altura del Empleado"
        "Peso del Empleado:Introduzca la fecha de nacimiento:\nIntroduzca dia de nacimiento:"
        "Introduzca mes de nacimiento:Introduzca a" +
        kn +
        "o de nacimiento:Introduzca el salario:Introduzca las horas trabajadas:"
        "El empleado es:Bego" +
        kn + "a Ib\xC3\xA1" + kn +
        "ez\n\nLa edad del empleado es: 30\nEstado Civil:Casada\n\n"
        "La altura del empleado es: 170\nEl peso del empleado es: 60\n"
        "El empleado nacio el dia: 5-3-1990\nEl salario del empleado es: 1500.000000\n"
        "las horas trabajadas son: 40\n";
    EXPECT_EQ(t.shows(shown), shown);
    EXPECT_EQ(t.finish(), 0);
}

// An argument typed with an accent at a UTF-8 terminal is named as it was typed, and an empty
// one shows as "".
TEST(Utf8Terminal, AnUnknownArgumentShowsAsTyped) {
    for (const auto& [argument, named] :
         {std::pair<std::string, std::string>{"A" + kn + "o", "A" + kn + "o"}, {"", "\"\""}}) {
        TerminalOptions options;
        options.utf8 = true;
        options.errors_at_terminal = true;
        options.command = {std::getenv("BRUDANZA"), argument};
        Terminal t(options);
        const std::string shown =
            "brudanza: argumento desconocido: " + named + " (vea brudanza --help)\n";
        EXPECT_EQ(t.shows(shown), shown);
        EXPECT_EQ(t.finish(), 2);
    }
}

}  // namespace
