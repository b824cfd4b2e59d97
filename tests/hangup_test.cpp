// Every program at its controlling terminal when the terminal hangs up or the program is asked
// to terminate while it waits: the input ends there, the dialogue runs to its end as at an
// early end of input, Tarvelo's records so far reach "notas.txt", and the status is 1.
#include <signal.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "terminal.hpp"
#include "transcript.hpp"

namespace {

using transcript::Terminal;
using transcript::TerminalOptions;

struct Waiting {
    const char* name;
    const char* variable;  // the environment variable that holds its path
    std::string typed;     // the lines typed before the program stops reading
    std::string prompt;    // the prompt it waits at then
};

void PrintTo(const Waiting& w, std::ostream* os) {
    *os << w.name;
}

const Waiting kWaiting[] = {
    {"tarvelo", "TARVELO", "2\n1\nA-1\nAna\n1\n2\n3\n4\n5\n", "ESTUDIANTE 1\nCarnet: "},
    {"brudanza", "BRUDANZA", "Ana\n30\n", "Estado Civil del Empleado:"},
    {"quilomar", "QUILOMAR", "", "circunferencia:\t"},
    {"galdeco", "GALDECO", "3 9\n", "numeros:"},
    {"fernalda", "FERNALDA", "2.5\n", "periodo:"},
    {"morvisca", "MORVISCA", "", "convertir:"},
};

// What the same lines give from a pipe that ends after them.
transcript::Result piped(const Waiting& w) {
    transcript::Options options;
    options.program = std::getenv(w.variable);
    return transcript::run(w.typed, options);
}

// Starts the program at its terminal and types the lines; returns what it showed up to the
// prompt it waits at.
std::string typed_up_to_the_wait(Terminal& t, const Waiting& w, const std::string& out) {
    t.type(w.typed);
    const std::size_t at = out.find(w.prompt);
    const std::string before = out.substr(0, at == std::string::npos ? 0 : at + w.prompt.size());
    EXPECT_NE(at, std::string::npos) << out;
    return t.shows(before) == before ? before : std::string();
}

TerminalOptions at_its_terminal(const Waiting& w) {
    TerminalOptions options;
    options.command = {std::getenv(w.variable)};
    return options;
}

class Stopped : public testing::TestWithParam<Waiting> {};

TEST_P(Stopped, AHangUpEndsTheInputAndTheGradesAreKept) {
    const Waiting& w = GetParam();
    const transcript::Result pipe = piped(w);
    Terminal t(at_its_terminal(w));
    ASSERT_FALSE(typed_up_to_the_wait(t, w, pipe.out).empty());
    EXPECT_EQ(t.hang_up(), 1);
    EXPECT_EQ(t.errors(), std::string(w.name) + ": no se pudo leer la entrada: Hangup\n" + w.name +
                              ": no se pudo escribir la salida: Input/output error\n");
    EXPECT_EQ(t.file("notas.txt"), pipe.files.count("notas.txt") ? pipe.files.at("notas.txt") : "");
}

TEST_P(Stopped, ARequestToTerminateEndsTheInputAndTheDialogueGoesOn) {
    const Waiting& w = GetParam();
    const transcript::Result pipe = piped(w);
    Terminal t(at_its_terminal(w));
    const std::string before = typed_up_to_the_wait(t, w, pipe.out);
    ASSERT_FALSE(before.empty());
    t.send(SIGTERM);
    const std::string rest = pipe.out.substr(before.size());
    EXPECT_EQ(t.shows(rest), rest);
    EXPECT_EQ(t.exit_status(), 1);
    EXPECT_EQ(t.errors(), std::string(w.name) + ": no se pudo leer la entrada: Terminated\n");
    EXPECT_EQ(t.file("notas.txt"), pipe.files.count("notas.txt") ? pipe.files.at("notas.txt") : "");
}

INSTANTIATE_TEST_SUITE_P(Programs, Stopped, testing::ValuesIn(kWaiting),
                         [](const testing::TestParamInfo<Waiting>& param) {
                             return std::string(param.param.name);
                         });

// Started with the hang-up ignored (nohup), a program keeps it ignored: the hang-up is then
// the terminal's end of input, told by the terminal's failing requests.
TEST(Stopped, WithTheHangUpIgnoredTheClosedTerminalIsStillAReadError) {
    const Waiting& w = kWaiting[0];
    TerminalOptions options;
    options.command = {"sh", "-c", "trap '' HUP; exec \"$0\"", std::getenv(w.variable)};
    const transcript::Result pipe = piped(w);
    Terminal t(options);
    ASSERT_FALSE(typed_up_to_the_wait(t, w, pipe.out).empty());
    EXPECT_EQ(t.hang_up(), 1);
    EXPECT_EQ(t.errors(),
              "tarvelo: no se pudo leer la entrada: Input/output error\n"
              "tarvelo: no se pudo escribir la salida: Input/output error\n");
    EXPECT_EQ(t.file("notas.txt"), pipe.files.at("notas.txt"));
}

}  // namespace
