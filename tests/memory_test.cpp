// Lines of 1 GiB, made on the fly, at the reads that keep a text: the program keeps the text's
// first bytes, stays within a small constant memory, and goes on with the dialogue.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "transcript.hpp"

namespace {

#ifdef UNDER_ADDRESS_SANITIZER
// The sanitizer's own memory makes the figure meaningless, and its checks make a byte slow.
constexpr std::uint64_t kLine = std::uint64_t{1} << 26;
constexpr bool kMeasure = false;
#else
constexpr std::uint64_t kLine = std::uint64_t{1} << 30;
constexpr bool kMeasure = true;
#endif
constexpr long kLimitKib = 16 * 1024;

// Runs `program` on `input` with a line of kLine copies of `byte` after its first `at` bytes,
// and checks that it ended normally within the memory limit.
transcript::Result run_with_long_line(const char* program, const std::string& input, std::size_t at,
                                      char byte) {
    transcript::Options options;
    options.program = std::getenv(program);
    options.filler = {at, kLine, byte};
    options.timeout = std::chrono::seconds(300);
    const auto r = transcript::run(input, options);
    EXPECT_EQ(r.status, 0);
    if (kMeasure) {
        long limit = kLimitKib;
        if (transcript::launched()) {
            // Wine's own memory is counted with the program's: what the same dialogue takes
            // without its long line.
            options.filler = {};
            limit += transcript::run(input, options).peak_kib;
        }
        EXPECT_LT(r.peak_kib, limit);
    }
    std::cout << "peak resident memory: " << r.peak_kib << " KiB\n";
    return r;
}

const std::string kTarvelo =
    "Ingrese el numero de estudiantes: 1- Listado de todos los estudiantes.\n"
    "2- El promedio de un estudiante dado.\n3- El m\xE1ximo y m\xEDnimo promedios.\n"
    "4- Visualizar los datos de un estudiante.\n5- Salir\nIngrese la opcion que desea: "
    "ESTUDIANTE 0\nCarnet: Nombre: Nota 1: Nota 2: Nota 3: Tarea: Examen Final: ";

TEST(LongLine, AtTheCarnet) {
    const std::string input = "1\n1\n\nAna\n1\n2\n3\n4\n5\n";
    const auto r = run_with_long_line("TARVELO", input, 4, 'c');
    EXPECT_EQ(r.out, transcript::console_text(kTarvelo + "ccccccc Ana 1 2 3 4 5 "));
    EXPECT_EQ(r.files.at("notas.txt"), "ccccccc Ana 1 2 3 4 5 ");
}

TEST(LongLine, AtTheStudentsName) {
    const std::string input = "1\n1\nA\n\n1\n2\n3\n4\n5\n";
    const auto r = run_with_long_line("TARVELO", input, 6, 'n');
    const std::string echo = "A " + std::string(39, 'n') + " 1 2 3 4 5 ";
    EXPECT_EQ(r.out, transcript::console_text(kTarvelo + echo));
    EXPECT_EQ(r.files.at("notas.txt"), echo);
}

TEST(LongLine, AtTheEmployeesName) {
    const std::string input = "\n30\nX\n1\n2\n3\n4\n5\n6\n7\n";
    const auto r = run_with_long_line("BRUDANZA", input, 0, 'e');
    const std::string display =
        transcript::console_text("El empleado es:" + std::string(19, 'e') +
                                 "\n\nLa edad del empleado es: 30\nEstado Civil:X\n\n"
                                 "La altura del empleado es: 1\nEl peso del empleado es: 2\n"
                                 "El empleado nacio el dia: 3-4-5\nEl salario del empleado es: "
                                 "6.000000\nlas horas trabajadas son: 7\n");
    ASSERT_GE(r.out.size(), display.size());
    EXPECT_EQ(r.out.substr(r.out.size() - display.size()), display);
}

}  // namespace
