// Tarvelo's Windows executable at a Wine console on a UTF-8 pseudo-terminal: whatever the
// console's code page, the letters show right and "notas.txt" holds Windows-1252 bytes.
//
// The Linux pseudo-terminal tests compare the exact bytes that reach the terminal, and can't
// run here: a Wine console draws its screen with escape sequences and echoes what is typed
// itself. This program, built with the cross compiler, at a Wine console on a pseudo-terminal
// where "x" and Enter are typed, sends
// "\x1b[?25lA\x1b[?25h\x1b[?25l:\x1b[?25h\x1b[?25l\x1b[K\x1b[1C\x1b[?25h\x1b[?25lx\r\r\n\x1b[?25h":
//     #include <stdio.h>
//     int main(void) {
//         fputs("A: ", stdout);
//         fflush(stdout);
//         return getchar() == EOF;
//     }
// So these tests wait for each prompt in the drawn text before they type its reply.
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "terminal.hpp"
#include "transcript.hpp"

namespace {

using transcript::Terminal;
using transcript::TerminalOptions;

// Reads what the console shows until its text holds `wanted`, or a generous time has passed.
// Wine draws the console with escape sequences and echoes what is typed itself.
std::string shown_until(Terminal& t, std::string& raw, const std::string& wanted) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Terminal::text(raw).find(wanted) == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        raw += t.shows_nothing_more();
    }
    return Terminal::text(raw);
}

const std::string kMenuLine = "3- El m\xC3\xA1ximo y m\xC3\xADnimo promedios.";

// Types each reply only once its prompt is on the screen, as a user would.
void type_the_dialogue(Terminal& t) {
    const std::pair<std::string, std::string> steps[] = {
        {"estudiantes: ", "1"},      {"desea: ", "1"},  {"Carnet: ", "\xC3\x91-17"},
        {"Nombre: ", "Jos\xC3\xA9"}, {"Nota 1: ", "1"}, {"Nota 2: ", "2"},
        {"Nota 3: ", "3"},           {"Tarea: ", "4"},  {"Examen Final: ", "5"}};
    std::string raw;
    for (const auto& [prompt, reply] : steps) {
        const std::string text = shown_until(t, raw, prompt);
        ASSERT_NE(text.find(prompt), std::string::npos) << text;
        raw.clear();
        t.type(reply + "\r");
    }
    const std::string text = shown_until(t, raw, "\xC3\x91-17 Jos\xC3\xA9 1 2 3 4 5");
    EXPECT_NE(text.find("\xC3\x91-17 Jos\xC3\xA9 1 2 3 4 5"), std::string::npos) << text;
}

TEST(WindowsConsole, AtTheDefaultCodePage) {
    Terminal t;
    type_the_dialogue(t);
    EXPECT_EQ(t.finish(), 0);
    EXPECT_EQ(t.file("notas.txt"), "\xD1-17 Jos\xE9 1 2 3 4 5 ");
}

TEST(WindowsConsole, TheMenuShowsItsAccentedLetters) {
    Terminal t;
    std::string raw;
    shown_until(t, raw, "estudiantes: ");
    t.type("0\r");
    const std::string text = shown_until(t, raw, "desea: ");
    EXPECT_NE(text.find(kMenuLine), std::string::npos) << text;
    t.type("1\r");
    EXPECT_EQ(t.finish(), 0);
}

// The program's path as Wine's Windows programs see it.
std::string windows_path(std::string path) {
    for (char& c : path) {
        c = c == '/' ? '\\' : c;
    }
    return "Z:" + path;
}

TEST(WindowsConsole, AfterChangingTheCodePageTo850) {
    TerminalOptions options;
    options.command = {std::getenv("LAUNCHER"), "cmd", "/c",
                       "chcp 850 & " + windows_path(transcript::program())};
    Terminal t(options);
    type_the_dialogue(t);
    EXPECT_EQ(t.finish(), 0);
    EXPECT_EQ(t.file("notas.txt"), "\xD1-17 Jos\xE9 1 2 3 4 5 ");
}

// 0x80 is the euro sign in Windows-1252 and "Ç" in the console's code page 437: the runtime's
// byte path would draw the latter.
TEST(WindowsConsole, OutputGoesThroughTheConsolesCharacters) {
    TerminalOptions options;
    options.input_file = "1\r\n1\r\n\x80-1\r\nAna\r\n1\r\n2\r\n3\r\n4\r\n5\r\n";
    Terminal t(options);
    std::string raw;
    const std::string text = shown_until(t, raw, "Ana 1 2 3 4 5");
    EXPECT_NE(text.find("\xE2\x82\xAC-1 Ana 1 2 3 4 5"), std::string::npos) << text;
    EXPECT_EQ(t.finish(), 0);
    EXPECT_EQ(t.file("notas.txt"), "\x80-1 Ana 1 2 3 4 5 ");
}

// At the first carnet: the rest of the dialogue runs without waiting, as at the end of input.
TEST(WindowsConsole, CtrlZThenEnterEndsTheInput) {
    Terminal t;
    std::string raw;
    shown_until(t, raw, "estudiantes: ");
    t.type("2\r");
    shown_until(t, raw, "desea: ");
    t.type("1\r");
    shown_until(t, raw, "Carnet: ");
    raw.clear();
    t.type("\x1a\r");
    const std::string text = shown_until(t, raw, "ESTUDIANTE 1");
    EXPECT_NE(text.find("ESTUDIANTE 1"), std::string::npos) << text;
    EXPECT_EQ(t.finish(), 0);
    EXPECT_EQ(t.file("notas.txt"), "  0 0 0 0 0   0 0 0 0 0 ");
}

}  // namespace
