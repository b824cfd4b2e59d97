// The six programs' command-line options: --help and --version print and end with 0, anything
// else is one line on standard error and status 2; nothing is read and no file is touched.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "transcript.hpp"

namespace {

struct Program {
    const char* name;
    const char* variable;  // the environment variable that holds its path
};

// GoogleTest finds this by argument-dependent lookup and shows the program's name in its messages
// instead of the bytes of two pointers.
void PrintTo(const Program& p, std::ostream* os) {
    *os << p.name;
}

const Program kPrograms[] = {{"tarvelo", "TARVELO"},   {"brudanza", "BRUDANZA"},
                             {"quilomar", "QUILOMAR"}, {"galdeco", "GALDECO"},
                             {"fernalda", "FERNALDA"}, {"morvisca", "MORVISCA"}};

// A whole Tarvelo dialogue waits on standard input, and an old "notas.txt" in the directory.
transcript::Result with_arguments(const Program& p, std::vector<std::string> arguments) {
    transcript::Options options;
    options.program = std::getenv(p.variable);
    options.arguments = std::move(arguments);
    // The temporary stream is destroyed at the end of its statement, so "viejo" is flushed and the
    // file closed before the callback returns.
    options.prepare = [](const std::filesystem::path& work) {
        std::ofstream(work / "notas.txt") << "viejo";
    };
    return transcript::run("1\n1\nA\nAna\n1\n2\n3\n4\n5\n", options);
}

// Both the name and the content are compared after a run, so a "notas.txt" that was emptied,
// rewritten or joined by a second file makes the test fail.
const std::map<std::string, std::string> kOldFile = {{"notas.txt", "viejo"}};

class Options : public testing::TestWithParam<Program> {};

TEST_P(Options, VersionPrintsTheOneVersion) {
    const auto r = with_arguments(GetParam(), {"--version"});
    // The whole output is compared, so the name, the version from the environment and the final
    // line break must all match.
    EXPECT_EQ(r.out, transcript::console_text(std::string(GetParam().name) + " (consola) " +
                                              std::getenv("VERSION") + "\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files, kOldFile);
}

TEST_P(Options, HelpPrintsTheUsage) {
    std::vector<std::vector<std::string>> asks = {{"--help"}};
    if (transcript::windows_console()) {
        asks.push_back({"/?"});
    }
    for (const auto& ask : asks) {
        const auto r = with_arguments(GetParam(), ask);
        const std::string out = transcript::linux_text(r.out);
        const std::string name = GetParam().name;
        EXPECT_EQ(out.rfind("Uso: " + name + "\n", 0), 0u) << out;
        // After the line that says what the program does, the options and the manual.
        const std::string options =
            "No toma otros argumentos: lee las respuestas de la entrada est\xE1ndar.\n"
            "  --help     muestra esta ayuda y termina\n"
            "  --version  muestra la versi\xF3n y termina\n" +
            (transcript::windows_console() ? "  /?         muestra esta ayuda y termina\n"
                                             "La gu\xED"
                                             "a: LEEME.txt, junto a " +
                                                 name + ".exe\n"
                                           : "El manual: man " + name + "\n");
        const auto at = out.find("No toma otros argumentos");
        ASSERT_NE(at, std::string::npos) << out;
        EXPECT_EQ(out.substr(at), options);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.files, kOldFile);
    }
}

TEST_P(Options, AnyOtherArgumentIsRefusedWithStatus2) {
    const std::string name = GetParam().name;
    const std::string unknown = "argumento desconocido: ";
    const std::string one_at_a_time = "argumento de m\xE1s: ";
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"-x"}, unknown + "-x (vea "},
        {{"notas.txt"}, unknown + "notas.txt (vea "},
        {{"--help", "--version"}, one_at_a_time + "--version (una opci\xF3n a la vez; vea "},
        {{"--version", "--version"}, one_at_a_time + "--version (una opci\xF3n a la vez; vea "},
        {{"--version", "x"}, unknown + "x (vea "},
        {{"x", "--help"}, unknown + "x (vea "},
        {{""}, unknown + "\"\" (vea "}};  // an empty argument shown quoted
    for (const auto& [arguments, said] : cases) {
        const auto r = with_arguments(GetParam(), arguments);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, transcript::console_text(name + ": " + said + name + " --help)\n"));
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.files, kOldFile);
    }
}

// An argument is named as the characters typed, whatever the system's code page for programs
// that read it as bytes: here a Russian one (Windows' 1251), where "Año" would be "Ano".
// Into a pipe that is Windows-1252, with "?" for what it lacks; on Linux, away from a
// terminal, the argument's bytes as they are.
TEST_P(Options, AnArgumentIsNamedAsTyped) {
    const transcript::Locale russian("ru_RU");
    ASSERT_TRUE(russian.made) << "no Russian locale made: Debian's locales is needed";
    const std::string name = GetParam().name;
    const std::pair<std::string, std::string> cases[] = {
        {"A\xC3\xB1o", transcript::windows_console() ? "A\xF1o" : "A\xC3\xB1o"},
        {"\xD0\x94\xD0\xB0", transcript::windows_console() ? "??" : "\xD0\x94\xD0\xB0"},
        {"a \"b\"", "a \"b\""}};
    for (const auto& [typed, named] : cases) {
        transcript::Options options;
        options.program = std::getenv(GetParam().variable);
        options.arguments = {typed};
        options.arrangements = {transcript::variable("LOCPATH", russian.path),
                                transcript::variable("LANG", russian.lang)};
        const auto r = transcript::run("", options);
        EXPECT_EQ(r.err, transcript::console_text(name + ": argumento desconocido: " + named +
                                                  " (vea " + name + " --help)\n"));
        EXPECT_EQ(r.status, 2);
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, Options, testing::ValuesIn(kPrograms),
                         [](const testing::TestParamInfo<Program>& param) {
                             // GoogleTest takes only letters, digits and underscores in a test's
                             // name, and no duplicates; the bare program names meet both rules.
                             return std::string(param.param.name);
                         });

}  // namespace
