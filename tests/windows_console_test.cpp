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
//
// Started as `wine64 tarvelo.exe`, the program is the only process on its console, as after a
// double click, and waits for a key at its end; started through `cmd /c` it shares the console.
#include <chrono>
#include <filesystem>
#include <fstream>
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

const char* const kPause = "Presione una tecla para continuar . . .";

// Ends a run whose dialogue is done: a program alone at its console waits at its pause, and a
// key typed before the pause shows doesn't end it, so the key comes once the pause shows or
// the screen has stayed still for a while (the pause shown already).
int finish(Terminal& t) {
    std::string raw;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (int still = 0; t.running() && still < 3 &&
                        Terminal::text(raw).find(kPause) == std::string::npos &&
                        std::chrono::steady_clock::now() < deadline;) {
        const std::string more = t.shows_nothing_more();
        still = more.empty() ? still + 1 : 0;
        raw += more;
    }
    if (t.running()) {
        t.type("x");
    }
    return t.exit_status();
}

const std::string kMenuLine = "3- El m\xC3\xA1ximo y m\xC3\xADnimo promedios.";

// Types one student's record, each reply only once its prompt is on the screen, as a user
// would, after the count and the option; then waits until the screen shows `then`.
void type_a_student(Terminal& t, const std::string& count, const std::string& carnet,
                    const std::string& nombre, const std::string& then) {
    const std::pair<std::string, std::string> steps[] = {
        {"estudiantes: ", count}, {"desea: ", "1"},  {"Carnet: ", carnet},
        {"Nombre: ", nombre},     {"Nota 1: ", "1"}, {"Nota 2: ", "2"},
        {"Nota 3: ", "3"},        {"Tarea: ", "4"},  {"Examen Final: ", "5"}};
    std::string raw;
    for (const auto& [prompt, reply] : steps) {
        const std::string text = shown_until(t, raw, prompt);
        ASSERT_NE(text.find(prompt), std::string::npos) << text;
        raw.clear();
        t.type(reply + "\r");
    }
    const std::string text = shown_until(t, raw, then);
    EXPECT_NE(text.find(then), std::string::npos) << text;
}

void type_the_dialogue(Terminal& t) {
    type_a_student(t, "1", "\xC3\x91-17", "Jos\xC3\xA9", "\xC3\x91-17 Jos\xC3\xA9 1 2 3 4 5");
}

// One student of two: the program then waits for the second carnet.
void type_one_student_of_two(Terminal& t) {
    type_a_student(t, "2", "A-1", "Ana", "Carnet: ");
}

// The program's path as Wine's Windows programs see it.
std::string windows_path(std::string path) {
    for (char& c : path) {
        c = c == '/' ? '\\' : c;
    }
    return "Z:" + path;
}

// The program, copied to a folder of this run's own, for a command line that cmd reads: the
// clone's path may have blanks and letters that cmd, after chcp 850, would read otherwise.
struct CopiedProgram {
    transcript::Folder folder{"wine-program"};
    std::string path = windows_path((folder.path / "tarvelo.exe").string());
    CopiedProgram() {
        std::filesystem::copy_file(transcript::program(), folder.path / "tarvelo.exe");
    }
};

TEST(WindowsConsole, AtTheDefaultCodePage) {
    Terminal t;
    type_the_dialogue(t);
    EXPECT_EQ(finish(t), 0);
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
    EXPECT_EQ(finish(t), 0);
}

TEST(WindowsConsole, AfterChangingTheCodePageTo850) {
    TerminalOptions options;
    const CopiedProgram program;
    options.command = {std::getenv("LAUNCHER"), "cmd", "/c", "chcp 850 & " + program.path};
    Terminal t(options);
    type_the_dialogue(t);
    EXPECT_EQ(finish(t), 0);
    EXPECT_EQ(t.file("notas.txt"), "\xD1-17 Jos\xE9 1 2 3 4 5 ");
}

// Standard error at a console goes through its characters as standard output does: an unknown
// argument "\xE9" shows as itself at code page 850 too, where the byte 0xE9 would draw "\xDA".
TEST(WindowsConsole, StandardErrorShowsItsLettersAtTheConsole) {
    TerminalOptions options;
    const CopiedProgram program;
    options.command = {std::getenv("LAUNCHER"), "cmd", "/c",
                       "chcp 850 & " + program.path + " \xC3\xA9"};
    options.errors_at_terminal = true;
    Terminal t(options);
    std::string raw;
    const std::string text = shown_until(t, raw, "--help)");
    EXPECT_NE(text.find("tarvelo: argumento desconocido: \xC3\xA9 (vea tarvelo --help)"),
              std::string::npos)
        << text;
    EXPECT_EQ(t.exit_status(), 2);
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
    EXPECT_EQ(finish(t), 0);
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
    EXPECT_EQ(finish(t), 0);
    EXPECT_EQ(t.file("notas.txt"), "  0 0 0 0 0   0 0 0 0 0 ");
}

// Closing the console window: the waiting read is cancelled and the input ends there, the
// record typed so far reaches "notas.txt", and the program ends with status 1, without the
// pause.
TEST(WindowsConsole, TheCloseEventEndsTheInputAndTheGradesAreKept) {
    TerminalOptions options;
    options.command = {std::getenv("LAUNCHER"), std::getenv("CLOSING")};
    Terminal t(options);
    type_one_student_of_two(t);
    std::ofstream(t.directory() + "/cerrar").put('\n');
    EXPECT_EQ(t.exit_status(), 1);
    EXPECT_EQ(t.errors(),
              transcript::console_text(
                  "tarvelo: no se pudo leer la entrada: Se cerr\xF3 la ventana de la consola\n"));
    EXPECT_EQ(t.file("notas.txt"), "A-1 Ana 1 2 3 4 5   0 0 0 0 0 ");
}

// The terminal under the console goes away: the console's read fails, and it is the same.
// (Wine itself is a Unix process that the hang-up's SIGHUP would end, so it is started with
// the signal ignored, as a shell's job started with nohup is.)
TEST(WindowsConsole, TheTerminalGoneEndsTheInputAndTheGradesAreKept) {
    TerminalOptions options;
    options.command = {"sh", "-c", "trap '' HUP; exec \"$0\" \"$1\"", std::getenv("LAUNCHER"),
                       transcript::program()};
    Terminal t(options);
    type_one_student_of_two(t);
    EXPECT_EQ(t.hang_up(), 1);
    EXPECT_EQ(t.file("notas.txt"), "A-1 Ana 1 2 3 4 5   0 0 0 0 0 ");
}

// The whole dialogue of no student: count 0, option 1.
void type_no_student(Terminal& t, std::string& raw) {
    shown_until(t, raw, "estudiantes: ");
    t.type("0\r");
    shown_until(t, raw, "desea: ");
    t.type("1\r");
}

// On a Russian system, a failure's reason at the console is the system's own words, as the
// system gives them: Windows-1252 has none of their letters.
TEST(WindowsConsole, TheSystemsReasonShowsInItsOwnLanguage) {
    const transcript::Locale russian("ru_RU");
    ASSERT_TRUE(russian.made) << "no Russian locale made: Debian's locales is needed";
    TerminalOptions options;
    options.environment = {{"LOCPATH", russian.path}, {"LANG", russian.lang}};
    options.errors_at_terminal = true;
    Terminal t(options);
    std::filesystem::create_directory(t.directory() + "/notas.txt");  // can't be replaced
    std::string raw;
    type_no_student(t, raw);
    const std::string text = shown_until(t, raw, kPause);
    const std::string line = "tarvelo: no se pudo escribir el archivo notas.txt: ";
    const auto at = text.find(line);
    ASSERT_NE(at, std::string::npos) << text;
    const std::string reason =
        text.substr(at + line.size(), text.find('\n', at) - at - line.size());
    EXPECT_EQ(reason.find('?'), std::string::npos) << reason;
    EXPECT_NE(reason.find("\xD0"), std::string::npos) << "no Cyrillic letter: " << reason;
    t.type("x");
    EXPECT_EQ(t.exit_status(), 1);
}

TEST(WindowsConsole, AWindowOfItsOwnWaitsForAKeyAtTheEnd) {
    Terminal t;
    std::string raw;
    type_no_student(t, raw);
    const std::string text = shown_until(t, raw, kPause);
    EXPECT_NE(text.find(std::string("desea: 1\n") + kPause), std::string::npos) << text;
    t.shows_nothing_more();
    EXPECT_TRUE(t.running());
    t.type("x");
    EXPECT_EQ(t.exit_status(), 0);
}

// An Enter typed ahead with the last reply, as a key pressed twice: the window still waits at
// the end, so that its results can be read.
TEST(WindowsConsole, AKeyTypedAheadLeavesTheWindowWaiting) {
    Terminal t;
    std::string raw;
    type_no_student(t, raw);
    t.type("\r");
    const std::string text = shown_until(t, raw, kPause);
    EXPECT_NE(text.find(kPause), std::string::npos) << text;
    t.shows_nothing_more();
    EXPECT_TRUE(t.running());
    t.type("x");
    EXPECT_EQ(t.exit_status(), 0);
}

// A key that gives no character (here F5 and an arrow; a lone Ctrl, Alt or Shift is the same to
// the program) does not end the wait, as it does not end the system's own pause.
TEST(WindowsConsole, TheWaitAtTheEndIsForAKeyThatGivesACharacter) {
    Terminal t;
    std::string raw;
    type_no_student(t, raw);
    shown_until(t, raw, kPause);
    t.type("\x1b[15~\x1b[A");
    t.shows_nothing_more();
    EXPECT_TRUE(t.running());
    t.type("x");
    EXPECT_EQ(t.exit_status(), 0);
}

// The options end the same way: their output stays on the screen until a key.
TEST(WindowsConsole, TheOptionsWaitForAKeyInAWindowOfTheirOwn) {
    const std::pair<const char*, int> options[] = {
        {"--version", 0}, {"--help", 0}, {"/?", 0}, {"notas.txt", 2}};
    for (const auto& [argument, status] : options) {
        SCOPED_TRACE(argument);
        TerminalOptions started;
        started.command = {std::getenv("LAUNCHER"), transcript::program(), argument};
        Terminal t(started);
        std::string raw;
        const std::string text = shown_until(t, raw, kPause);
        EXPECT_NE(text.find(kPause), std::string::npos) << text;
        EXPECT_TRUE(t.running());
        t.type("x");
        EXPECT_EQ(t.exit_status(), status);
    }
}

TEST(WindowsConsole, FromCmdItEndsByItself) {
    TerminalOptions options;
    options.command = {std::getenv("LAUNCHER"), "cmd", "/c", windows_path(transcript::program())};
    Terminal t(options);
    std::string raw;
    type_no_student(t, raw);
    EXPECT_EQ(t.exit_status(), 0);
    EXPECT_EQ(Terminal::text(raw).find(kPause), std::string::npos);
}

// Each reply is typed once the program has written its prompt to the file, which it does
// before it waits.
TEST(WindowsConsole, WithItsOutputInAFileItEndsByItself) {
    TerminalOptions options;
    options.command = {"sh", "-c", "exec \"$0\" \"$1\" > salida.txt", std::getenv("LAUNCHER"),
                       transcript::program()};
    Terminal t(options);
    for (const auto& [prompt, reply] : {std::pair{"estudiantes: ", "0\r"}, {"desea: ", "1\r"}}) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (t.file("salida.txt").find(prompt) == std::string::npos &&
               std::chrono::steady_clock::now() < deadline) {
            t.shows_nothing_more();
        }
        t.type(reply);
    }
    EXPECT_EQ(t.exit_status(), 0);
    const std::string out = t.file("salida.txt");
    EXPECT_NE(out.find("desea: "), std::string::npos) << out;
    EXPECT_EQ(out.find(kPause), std::string::npos) << out;
}

}  // namespace
