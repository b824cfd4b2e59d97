// The five small programs on every prefix of a dialogue and on random input: each ends with
// status 0, and its transcript has the shape of its dialogue, whatever the values.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "transcript.hpp"

namespace {

using transcript::kFixed;
using transcript::kInteger;
using transcript::literal;

struct Program {
    std::string name;
    const char* variable;  // the environment variable that holds its path
    std::string dialogue;
    // A constant for each program, not taken from the clock, so that the random test starts from
    // the same seed on every run.
    unsigned seed;
    // It has to fit the transcript of an input cut off anywhere, even before the first value, so
    // it fixes the wording and leaves the values open.
    std::string pattern;  // of every transcript
};

// GoogleTest prints a parameter through this operator, so messages show the name and not the whole
// dialogue and pattern.
std::ostream& operator<<(std::ostream& os, const Program& p) {
    return os << p.name;
}

// As a std::string it can be joined to a plain literal with +. It must stay above kPrograms, whose
// initializer uses it, because such objects are initialized in the order of their definitions.
const std::string kInt = kInteger;

// Text fields allow 0 to 19 characters other than a line break: none when the input ended early,
// 19 when a long name was cut. Quilomar's parentheses offer two endings, the refusal or the three
// measures, since random input may give either sign. Morvisca's last full stop is escaped by hand,
// as a bare one would match any character.
const Program kPrograms[] = {
    {"brudanza", "BRUDANZA", "Juan Perez\n30\nCasado\n180\n75\n5\n3\n1990\n1500.50\n40\n", 2,
     literal("Nombre Empleado:Edad del Empleado:Estado Civil del Empleado:Altura del Empleado"
             "Peso del Empleado:Introduzca la fecha de nacimiento:\nIntroduzca dia de nacimiento:"
             "Introduzca mes de nacimiento:Introduzca a\xF1o de nacimiento:Introduzca el salario:"
             "Introduzca las horas trabajadas:") +
         "El empleado es:[^\n]{0,19}\n\nLa edad del empleado es: " + kInt +
         "\nEstado Civil:[^\n]{0,19}\n\nLa altura del empleado es: " + kInt +
         "\nEl peso del empleado es: " + kInt + "\nEl empleado nacio el dia: " + kInt + "-" + kInt +
         "-" + kInt + "\nEl salario del empleado es: " + kFixed +
         "\nlas horas trabajadas son: " + kInt + "\n"},
    {"quilomar", "QUILOMAR", "12.75 cm\n", 3,
     literal("Escriba el radio de la circunferencia:\t") + "(" +
         literal("Error, el radio negativo no existe") + "|El area de la circunferencia sera: " +
         kFixed + "\nEl perimetro de la circunferencia sera: " + kFixed +
         "\nEl volumen de la esfera asociada a la circunferencia sera: " + kFixed + "\n)"},
    {"galdeco", "GALDECO", "-3 19 5\n", 4, "Introduzca los tres numeros:El Maximo es: " + kInt},
    {"fernalda", "FERNALDA", "2.5 13\n", 5,
     "Introduzca el numero de ocurrencias de un fenomeno por periodo de tiempo \n"
     " y el numero de ocurrrencias por periodo:La Fernalda es: " +
         std::string(kFixed)},
    {"morvisca", "MORVISCA", "-93661\n", 6,
     "Introduzca los segundos que desea convertir:" + kInt + " segundos son " + kInt +
         " minutos, " + kInt + " horas \n y " + kInt +
         " d\xED"
         "as\\."},
};

transcript::Options of(const Program& p) {
    transcript::Options options;
    options.program = std::getenv(p.variable);
    return options;
}

class Robust : public testing::TestWithParam<Program> {};

TEST_P(Robust, EveryPrefixOfADialogueEnds) {
    // The pattern applies to every prefix alike, so a dialogue added to the table needs one that
    // also covers input ending in the middle of a number.
    transcript::check_every_prefix(GetParam().dialogue, GetParam().pattern, of(GetParam()));
}

TEST_P(Robust, RandomInputEnds) {
    transcript::check_random_inputs(GetParam().seed, GetParam().pattern, of(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(All, Robust, testing::ValuesIn(kPrograms), transcript::CaseName());

}  // namespace
