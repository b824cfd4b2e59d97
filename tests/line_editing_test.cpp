// Replies typed at a real terminal emulator (tmux) and edited there: the keys, the screen, the
// bytes stored in "notas.txt", the exit status, and the terminal's settings after the program.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "editing/line_editor.hpp"
#include "terminal.hpp"
#include "tmux.hpp"
#include "transcript.hpp"

namespace {

using transcript::Tmux;

// The program's path as it is typed at the shell's prompt.
std::string tarvelo() {
    return transcript::shell_quoted(std::getenv("TARVELO"));
}

// Types a reply once its prompt shows, then the keys, then Enter. "<Name>" is a named key,
// "<pause>" a moment in which nothing is typed, once the program has read what was: longer than
// the rest of an escape sequence may take; anything else is text.
void reply(Tmux& t, const std::string& prompt, const std::vector<std::string>& keys) {
    ASSERT_TRUE(t.shows(prompt)) << t.screen();
    for (const auto& key : keys) {
        if (key == "<pause>") {
            ASSERT_TRUE(t.all_read());
            std::this_thread::sleep_for(
                std::chrono::milliseconds(console::editing::KeyDecoder::kSequenceWait + 200));
        } else if (key.size() > 1 && key[0] == '<' && key.back() == '>') {
            t.keys({key.substr(1, key.size() - 2)});
        } else {
            t.text(key);
        }
    }
    t.keys({"Enter"});
}

// The count of students, and the menu's option 1.
void opening(Tmux& t, const char* count) {
    reply(t, "estudiantes: ", {count});
    reply(t, "desea: ", {"1"});
}

// The grades 1 to 5, each once its prompt shows.
void grades_1_to_5(Tmux& t) {
    const std::pair<const char*, const char*> grades[] = {{"Nota 1: ", "1"},
                                                          {"Nota 2: ", "2"},
                                                          {"Nota 3: ", "3"},
                                                          {"Tarea: ", "4"},
                                                          {"Examen Final: ", "5"}};
    for (const auto& [prompt, grade] : grades) {
        reply(t, prompt, {grade});
    }
}

// One student: the carnet and the name typed with the keys given, the grades 1 to 5.
void one_student(Tmux& t, const std::vector<std::string>& carnet,
                 const std::vector<std::string>& nombre) {
    opening(t, "1");
    reply(t, "Carnet: ", carnet);
    reply(t, "Nombre: ", nombre);
    grades_1_to_5(t);
}

// The five grades, 1 to 5, typed ahead.
void grades(Tmux& t) {
    for (const char* grade : {"1", "2", "3", "4", "5"}) {
        t.text(grade);
        t.keys({"Enter"});
    }
}

void ends_well(Tmux& t, int status = 0) {
    EXPECT_EQ(t.exit_status(), status) << t.screen();
    EXPECT_TRUE(t.settings_as_before());
}

// A request to terminate while the name after carnet "A-1" is still being typed: status 1, the
// settings put back, and that record written with the name and the grades empty.
void terminate_keeping_the_record(Tmux& t) {
    t.send(SIGTERM);
    ends_well(t, 1);
    EXPECT_EQ(t.file("notas.txt"), "A-1  0 0 0 0 0 ");
}

TEST(LineEditing, ArrowsMoveTheCursorAndNoEscapeByteIsStored) {
    Tmux t("arrows");
    t.start(tarvelo());
    one_student(t, {"A-1"}, {"Jse", "<Left>", "<Left>", "o"});
    ends_well(t);
    EXPECT_EQ(t.file("notas.txt"), "A-1 Jose 1 2 3 4 5 ");
    EXPECT_NE(t.screen().find("Nombre: Jose\n"), std::string::npos) << t.screen();
}

// A lone Esc is a key of its own once nothing follows it for a moment; Alt-x is Esc and "x" at
// once.
TEST(LineEditing, FunctionKeysAndOtherSequencesInsertNothing) {
    Tmux t("function-keys");
    t.start(tarvelo());
    one_student(t, {"A", "<F5>", "<PageUp>", "<Insert>", "<F12>", "<M-x>", "-1"},
                {"<Escape>", "<pause>", "Ana", "<C-Left>", "<C-Right>"});
    ends_well(t);
    EXPECT_EQ(t.file("notas.txt"), "A-1 Ana 1 2 3 4 5 ");
}

// Keys typed ahead after an Alt-] (which may start a terminal's answer), arriving in one read:
// the letters after it are kept, up to the Enter that shows they were typed, and so are those
// before an arrow key that came within the gap.
TEST(LineEditing, LettersAfterAnAltKeyThatStartsAStringAreKept) {
    Tmux t("alt-string");
    t.start(tarvelo());
    opening(t, "2");
    reply(t, "Carnet: ", {"A-1"});
    ASSERT_TRUE(t.shows("Nombre: ")) << t.screen();
    t.bytes("Ana\x1b]Maria\r");
    grades(t);
    reply(t, "Carnet: ", {"B-2"});
    ASSERT_TRUE(t.shows("Nombre: Ana")) << t.screen();
    t.bytes("Lu\x1b]sx\x1b[D\x1b[Di\r");
    grades(t);
    ends_well(t);
    EXPECT_EQ(t.file("notas.txt"), "A-1 AnaMaria 1 2 3 4 5 B-2 Luisx 1 2 3 4 5 ");
}

// "abc def", Ctrl-W: "abc "; Ctrl-A, Delete: "bc "; Ctrl-E, Backspace: "bc"; "-1": "bc-1".
// The name: "xxAna", Home, Ctrl-D twice (under the cursor); "Ruiz", Ctrl-U; End, "n", Left,
// Ctrl-K.
TEST(LineEditing, EraseKeys) {
    Tmux t("erase");
    t.start(tarvelo());
    one_student(t, {"abc def", "<C-w>", "<C-a>", "<DC>", "<C-e>", "<BSpace>", "-1"},
                {"xxAna", "<Home>", "<C-d>", "<C-d>", "<End>", "Ruiz", "<Left>", "<Left>", "<Left>",
                 "<Left>", "<C-k>", "<Home>", "Z", "<C-u>"});
    ends_well(t);
    EXPECT_EQ(t.file("notas.txt"), "bc-1 Ana 1 2 3 4 5 ");
}

// Up and Down go through the replies typed earlier in the run, the reply being typed kept.
TEST(LineEditing, UpAndDownBringBackEarlierReplies) {
    Tmux t("history");
    t.start(tarvelo());
    opening(t, "2");
    reply(t, "Carnet: ", {"A-1"});
    reply(t, "Nombre: ", {"Ana"});
    grades(t);
    reply(t, "ESTUDIANTE 1",
          {"<Up>", "<Up>", "<Up>", "<Up>", "<Up>", "<Up>", "<Up>", "<Down>", "<Down>", "<Down>",
           "<Down>", "<Down>", "<Down>", "<Down>", "B-2"});
    reply(t, "Nombre: ", {"<Up>", "<Up>", "<Up>", "<Up>", "<Up>", "<Up>", "<Up>"});
    grades(t);
    ends_well(t);
    EXPECT_EQ(t.file("notas.txt"), "A-1 Ana 1 2 3 4 5 B-2 Ana 1 2 3 4 5 ");
}

// tmux speaks UTF-8: "Ñ" is stored as Windows-1252's 0xD1, and "ő", which it lacks, shows as
// the "?" that is stored.
TEST(LineEditing, ALetterWindows1252LacksShowsAsItIsStored) {
    Tmux t("letters");
    t.start(tarvelo());
    opening(t, "1");
    ASSERT_TRUE(t.shows("Carnet: "));
    t.text("\xC3\x91\xC5\x91");
    EXPECT_TRUE(t.shows("Carnet: \xC3\x91?\n")) << t.screen();
    t.keys({"Enter"});
    reply(t, "Nombre: ", {"Jos\xC3\xA9"});
    grades(t);
    ends_well(t);
    EXPECT_EQ(t.file("notas.txt"), "\xD1? Jos\xE9 1 2 3 4 5 ");
}

// A name of 100 letters after "Nombre: " fills its first row of 80 columns and goes on on the
// next; it is edited at both ends, and its first 39 letters are stored.
TEST(LineEditing, AReplyWiderThanTheTerminalWrapsAndIsEditedAtBothEnds) {
    Tmux t("wide");
    t.start(tarvelo());
    const std::string letters = std::string(50, 'a') + std::string(50, 'b');
    one_student(t, {"A-1"}, {letters, "<Home>", "X", "<End>", "Y", "<Left>", "<BSpace>"});
    ends_well(t);
    const std::string name = "X" + letters.substr(0, 99) + "Y";
    EXPECT_NE(t.screen().find("Nombre: " + name.substr(0, 72) + "\n" + name.substr(72) + "\n"),
              std::string::npos)
        << t.screen();
    EXPECT_EQ(t.file("notas.txt"), "A-1 " + name.substr(0, 39) + " 1 2 3 4 5 ");
}

// A paste in front of a long reply comes in many of the terminal's reads; the reply is drawn
// once the paste has come, not after each read: what the program writes stays near the
// reply's size, not a multiple of it for every read.
TEST(LineEditing, APasteInFrontOfALongReplyIsDrawnOnce) {
    Tmux t("paste");
    t.start(tarvelo());
    opening(t, "1");
    ASSERT_TRUE(t.shows("Carnet: "));
    constexpr std::size_t kHalf = 50'000;
    t.paste(std::string(kHalf, 'b'));
    ASSERT_TRUE(t.all_read());
    t.keys({"Home"});
    ASSERT_TRUE(t.all_read());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    t.record("escrito");
    t.paste(std::string(kHalf, 'a'));
    ASSERT_TRUE(t.all_read());
    // Until the record stops growing.
    for (std::size_t size = 0, before = 1; size != before;) {
        before = size;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        size = t.file("escrito").size();
    }
    // Drawn when the paste ends, and again wherever the terminal paused in its middle (a few
    // times on a busy machine of two cores); drawn after every read, it is seven times or
    // more.
    const std::size_t written = t.file("escrito").size();
    EXPECT_GE(written, 2 * kHalf);
    EXPECT_LE(written, 4 * 2 * kHalf) << "the reply drawn again after every read";
    t.keys({"Enter"});
    reply(t, "Nombre: ", {"Ana"});
    grades_1_to_5(t);
    ends_well(t);
    EXPECT_EQ(t.file("notas.txt"), std::string(7, 'a') + " Ana 1 2 3 4 5 ");
}

// One student, the carnet "A-1", and `typed` of the name, not yet finished.
void half_a_name(Tmux& t, const std::string& typed) {
    opening(t, "1");
    reply(t, "Carnet: ", {"A-1"});
    ASSERT_TRUE(t.shows("Nombre: "));
    t.text(typed);
    ASSERT_TRUE(t.shows("Nombre: " + typed));
}

TEST(LineEditing, CtrlCEndsTheProgramAndPutsTheSettingsBack) {
    Tmux t("ctrl-c");
    t.start(tarvelo());
    reply(t, "estudiantes: ", {"1"});
    ASSERT_TRUE(t.shows("desea: "));
    t.text("12");
    t.keys({"C-c"});
    ends_well(t, 130);
    EXPECT_EQ(t.file("notas.txt"), "");
}

// Stopped, the terminal has its usual settings; brought back, the reply shows again and the
// typing goes on.
TEST(LineEditing, CtrlZThenFgGoesOnWithTheReply) {
    Tmux t("ctrl-z");
    t.start(tarvelo());
    ASSERT_NO_FATAL_FAILURE(half_a_name(t, "Jo"));
    t.keys({"C-z"});
    ASSERT_TRUE(t.shows("Stopped"));
    EXPECT_EQ(t.settings(), t.file("antes"));
    t.text("fg");
    t.keys({"Enter"});
    ASSERT_TRUE(t.shows("\nNombre: Jo\n"));
    t.text("se");
    t.keys({"Enter"});
    grades(t);
    ends_well(t);
    EXPECT_EQ(t.file("notas.txt"), "A-1 Jose 1 2 3 4 5 ");
}

// A request to terminate ends the input where it is, the settings put back; the record typed
// so far is kept.
TEST(LineEditing, ARequestToTerminateEndsTheInputWithTheSettingsPutBack) {
    Tmux t("sigterm");
    t.start(tarvelo());
    ASSERT_NO_FATAL_FAILURE(half_a_name(t, "Ana"));
    terminate_keeping_the_record(t);
}

// The terminal closed while a reply is edited: the record typed so far is still written. The
// program gets the hang-up's SIGHUP as a shell such as bash passes it on to its jobs (dash
// does not), and the terminal goes.
TEST(LineEditing, AHangUpKeepsTheRecordsTypedSoFar) {
    Tmux t("hang-up");
    t.start(tarvelo());
    ASSERT_NO_FATAL_FAILURE(half_a_name(t, "Ana"));
    t.send(SIGHUP);
    t.hang_up();
    EXPECT_TRUE(t.file_becomes("notas.txt", "A-1  0 0 0 0 0 ")) << t.file("notas.txt");
}

// Started in the background, the program stops when it first takes the terminal, and goes on
// once it is brought to the foreground.
TEST(LineEditing, StartedInTheBackgroundItWaitsForTheForeground) {
    Tmux t("background");
    t.start(tarvelo() + " &");
    ASSERT_TRUE(t.shows("estudiantes: "));
    t.keys({"Enter"});  // the shell tells of the stopped job at its next prompt
    ASSERT_TRUE(t.shows("Stopped")) << t.screen();
    t.start("fg");
    one_student(t, {"A-1"}, {"Ana"});
    ends_well(t);
    EXPECT_EQ(t.file("notas.txt"), "A-1 Ana 1 2 3 4 5 ");
}

// Ctrl-D on an empty reply ends the input, as the terminal's own editing does.
TEST(LineEditing, CtrlDOnAnEmptyReplyEndsTheInput) {
    Tmux t("ctrl-d");
    t.start(tarvelo());
    opening(t, "2");
    ASSERT_TRUE(t.shows("Carnet: "));
    t.keys({"C-d"});
    ends_well(t);
    EXPECT_EQ(t.file("notas.txt"), "  0 0 0 0 0   0 0 0 0 0 ");
}

// The whole dialogue typed before the program asks: each line is one reply, and the file is
// that of the same lines through a pipe.
TEST(LineEditing, ADialogueTypedAheadIsTakenLineByLine) {
    const std::string dialogue =
        "2\n1\nA-1\nAna Ruiz\n7 8\n9\n10\n6\n5\nB-2\nLuis\n1\n2\n3\n4\n5\n";
    transcript::Options options;
    options.program = std::getenv("TARVELO");
    const transcript::Result piped = transcript::run(dialogue, options);
    Tmux t("typed-ahead");
    t.start(tarvelo() + "; sleep 0");
    t.text(dialogue);
    ends_well(t);
    EXPECT_EQ(t.file("notas.txt"), piped.files.at("notas.txt"));
    EXPECT_NE(t.screen().find("Carnet: B-2\nNombre: Luis\n"), std::string::npos) << t.screen();
}

// Half a character typed (its lead byte alone, as a slow link or a paste cut short leaves
// it), then a new size or a resume: the reply shows again, and a request to terminate still
// ends the input at once. After a new size the editor asks the terminal where the cursor is,
// and the answer that follows the lone byte makes it a broken character, a "?".
TEST(LineEditing, HalfACharacterThenAWakeUpStillLetsATerminateRequestEndTheInput) {
    for (const bool resume : {false, true}) {
        SCOPED_TRACE(resume ? "resumed with fg" : "a new size");
        Tmux t(resume ? "half-fg" : "half-resize");
        t.start(tarvelo());
        ASSERT_NO_FATAL_FAILURE(half_a_name(t, "Ana"));
        t.bytes("\xC3");
        ASSERT_TRUE(t.all_read());
        if (resume) {
            t.keys({"C-z"});
            ASSERT_TRUE(t.shows("Stopped")) << t.screen();
            t.text("fg");
            t.keys({"Enter"});
            ASSERT_TRUE(t.shows("\nNombre: Ana\n")) << t.screen();
        } else {
            t.resize(60, 24);
            ASSERT_TRUE(t.shows("\nNombre: Ana?\n")) << t.screen();
        }
        terminate_keeping_the_record(t);
    }
}

// How many times `text` stands in the screen and its history.
int copies(const std::string& screen, const std::string& text) {
    int count = 0;
    for (std::size_t at = 0; (at = screen.find(text, at)) != std::string::npos; at += text.size()) {
        ++count;
    }
    return count;
}

// A program built beside Tarvelo, as it is typed at the shell's prompt.
std::string beside_tarvelo(const char* program) {
    return transcript::shell_quoted(
        (std::filesystem::path(std::getenv("TARVELO")).parent_path() / program).string());
}

// This test's own terminal, set the usual way, never says where its cursor is: the first reply
// is drawn without the answer once half a second has passed, or handed over at Enter before
// that, and the terminal is asked no more once a question has waited that long.
TEST(LineEditing, ATerminalThatNeverSaysWhereItsCursorIsIsAskedNoMore) {
    const std::string ask = console::editing::kAskPosition;
    const std::string prompt = "Introduzca los tres numeros:";
    for (const bool typed_at_once : {false, true}) {
        SCOPED_TRACE(typed_at_once ? "the first number typed at once" : "typed after a moment");
        transcript::TerminalOptions options;
        options.editing = true;
        options.command = {
            (std::filesystem::path(std::getenv("TARVELO")).parent_path() / "galdeco").string()};
        transcript::Terminal t(options);
        ASSERT_EQ(t.shows(prompt + ask), prompt + ask);
        std::string rest = "3\n9\n4\nEl Maximo es: 9";
        if (typed_at_once) {
            t.type("3\n");
            ASSERT_EQ(t.shows("3\n" + ask), "3\n" + ask);  // the second reply's question
            rest = rest.substr(2);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        for (const char* number : {"3", "9", "4"}) {
            if (!typed_at_once || *number != '3') {
                t.type(std::string(number) + "\n");
            }
        }
        EXPECT_EQ(t.shows(rest), rest);
        EXPECT_EQ(t.exit_status(), 0);
    }
}

// A window dragged narrower than the prompt and back in steps, the terminal re-wrapping its
// rows each time (as tmux does): the prompt and the reply are drawn once, where they are, and
// editing goes on right.
TEST(LineEditing, AWindowDraggedNarrowAndBackShowsThePromptOnce) {
    Tmux t("drag");
    t.resize(40, 24);
    t.start(beside_tarvelo("brudanza"));
    ASSERT_TRUE(t.shows("Nombre Empleado:")) << t.screen();
    const std::string name = "Ana Maria de los Angeles Ruiz Mora";
    t.text(name);
    ASSERT_TRUE(t.shows(name.substr(0, 20))) << t.screen();
    std::vector<int> widths;
    for (int columns = 38; columns >= 10; columns -= 2) {
        widths.push_back(columns);
    }
    for (int columns = 12; columns <= 40; columns += 2) {
        widths.push_back(columns);
    }
    for (const int columns : widths) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        t.resize(columns, 24);
    }
    t.keys({"Home"});
    t.text("X");
    ASSERT_TRUE(t.shows("Nombre Empleado:XAna Maria de los Angele\ns Ruiz Mora")) << t.screen();
    EXPECT_EQ(copies(t.screen(), "Nombre Emp"), 1) << t.screen();
    t.keys({"End"});
    t.text("Z");
    ASSERT_TRUE(t.shows("s Ruiz MoraZ")) << t.screen();
    EXPECT_EQ(t.cursor().substr(0, 3), "12,") << t.screen();
    t.send(SIGTERM);
    ends_well(t, 1);
}

// A window dragged from 40 to 50 columns in ten steps, then made taller: the prompt and the
// reply are redrawn where they are, once, and editing goes on right with the new width.
TEST(LineEditing, ANewSizeRedrawsTheReplyInPlace) {
    Tmux t("resize");
    t.start(tarvelo());
    half_a_name(t, "Ana Ruiz");
    t.resize(40, 24);
    for (int columns = 41; columns <= 50; ++columns) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        t.resize(columns, 24);
    }
    t.resize(50, 30);
    t.text(" Mora");
    t.keys({"Home"});
    t.text("X");
    ASSERT_TRUE(t.shows("Nombre: XAna Ruiz Mora")) << t.screen();
    EXPECT_EQ(copies(t.screen(), "Nombre: "), 1) << t.screen();
    terminate_keeping_the_record(t);
}

// A prompt that fills its row (the opening's 34 columns at 34), a reply typed there and erased,
// Enter: the next reply is on the row right after the prompt's, with no blank row between.
TEST(LineEditing, AnErasedReplyAfterAPromptThatFillsItsRowLeavesNoBlankRow) {
    Tmux t("full-prompt");
    t.resize(34, 24);
    t.start(tarvelo());
    ASSERT_TRUE(t.shows("estudiantes: ")) << t.screen();
    t.text("7");
    t.keys({"BSpace", "Enter"});
    t.text("1");
    t.keys({"Enter"});
    reply(t, "desea: ", {"1"});
    ASSERT_TRUE(t.shows("Carnet: ")) << t.screen();
    EXPECT_NE(t.screen().find("estudiantes:\n1\n1- Listado"), std::string::npos) << t.screen();
    t.send(SIGTERM);
    ends_well(t, 1);
}

// Quilomar's prompt ends with a tab. At 40 columns the tab stops at the row's last column, where
// the reply starts: Home there and a digit show the reply as it is stored. A new width redraws
// the prompt, tab and all, once.
TEST(LineEditing, APromptEndingWithATabStartsTheReplyWhereTheTabStops) {
    // Quilomar, built beside Tarvelo.
    const std::string quilomar = transcript::shell_quoted(
        (std::filesystem::path(std::getenv("TARVELO")).parent_path() / "quilomar").string());
    const std::string result = "sera: 261586672.000000";
    {
        Tmux t("tab-prompt");
        t.resize(40, 24);
        t.start(quilomar);
        ASSERT_TRUE(t.shows("circunferencia:")) << t.screen();
        t.text("125");
        ASSERT_TRUE(t.shows("circunferencia: 1\n25")) << t.screen();
        t.keys({"Home"});
        t.text("9");
        ASSERT_TRUE(t.shows("circunferencia: 9\n125")) << t.screen();
        t.keys({"Enter"});
        ASSERT_TRUE(t.shows("sera: 26158\n6672.000000")) << t.screen();  // 9125's area, wrapped
        ends_well(t);
    }
    Tmux t("tab-prompt-resized");
    t.start(quilomar);
    ASSERT_TRUE(t.shows("circunferencia:")) << t.screen();
    t.text("125");
    ASSERT_TRUE(t.shows("circunferencia:  125")) << t.screen();
    t.resize(100, 24);
    t.keys({"Home"});
    t.text("9");
    ASSERT_TRUE(t.shows("circunferencia:  9125")) << t.screen();
    EXPECT_EQ(copies(t.screen(), "Escriba el radio"), 1) << t.screen();
    t.keys({"Enter"});
    ASSERT_TRUE(t.shows(result)) << t.screen();
    ends_well(t);
}

// A reply that ends on a row's last column, its last change an erase (the editor's own bytes
// last on the row), then the next reply edited at its start: the cursor is where the editor
// counts it.
TEST(LineEditing, AReplyEndingOnARowsLastColumnLeavesTheNextOneRight) {
    Tmux t("row-end");
    t.start(tarvelo());
    opening(t, "1");
    reply(t, "Carnet: ", {std::string(72, 'a') + "b", "<BSpace>"});
    reply(t, "Nombre: ", {"abcdef", "<Home>", "X"});
    grades(t);
    ends_well(t);
    EXPECT_EQ(t.file("notas.txt"), "aaaaaaa Xabcdef 1 2 3 4 5 ");  // a carnet keeps 7 bytes
    EXPECT_NE(t.screen().find("\nNombre: Xabcdef\n"), std::string::npos) << t.screen();
}

// Text on the prompt's row that the program did not write (a shell's, or keys echoed before
// it started) does not move the cursor off the reply.
TEST(LineEditing, TextBeforeThePromptOnItsRowLeavesTheMovesRight) {
    Tmux t("foreign-text");
    t.start("printf '>> '; " + tarvelo());
    // "Y1X2" is no count: the dialogue ends at the menu.
    reply(t, "estudiantes: ", {"12", "<Left>", "X", "<C-Left>", "Y"});
    ends_well(t);
    EXPECT_NE(t.screen().find(">> Ingrese el numero de estudiantes: Y1X2\n"), std::string::npos)
        << t.screen();
}

// Alt-] and the other keys that begin a terminal's control string, typed: the letters after
// them are letters, typed at a person's pace.
TEST(LineEditing, AnAltKeyThatBeginsAControlStringSwallowsNoLetter) {
    Tmux t("alt-bracket");
    t.start(tarvelo());
    half_a_name(t, "Ana");
    for (const char* alt : {"M-]", "M-P", "M-X", "M-^", "M-_"}) {
        t.keys({alt});
        for (const char c : std::string("Mar")) {
            std::this_thread::sleep_for(std::chrono::milliseconds(80));
            t.text(std::string(1, c));
        }
    }
    t.keys({"Enter"});
    grades(t);
    ends_well(t);
    EXPECT_EQ(t.file("notas.txt"), "A-1 AnaMarMarMarMarMar 1 2 3 4 5 ");
}

// A tab shows as the blanks up to the next multiple of 8 columns, so that "A<Tab>17" is seen
// apart from "A 17", and the cursor moves over it as the screen shows it.
TEST(LineEditing, ATabShowsAsTheBlanksToTheNextTabStop) {
    Tmux t("tab");
    t.start(tarvelo());
    opening(t, "1");
    reply(t, "Carnet: ", {"A\t17", "<Left>", "<Left>", "<Left>", "x"});
    ASSERT_TRUE(t.shows("Nombre: ")) << t.screen();
    EXPECT_NE(t.screen().find("\nCarnet: Ax      17\n"), std::string::npos) << t.screen();
    t.send(SIGTERM);
    ends_well(t, 1);
}

// The keys that the editor and readline share with the same meaning, readline at its defaults
// (no inputrc): words of letters and digits, the arrows, the ends, the erase keys, Alt-B.
std::vector<std::string> random_keys(std::mt19937& random) {
    static const char* const kKeys[] = {"a",      "b",    "c",    "d",     "1",   "2",
                                        "Space",  "Left", "Left", "Right", "C-a", "C-e",
                                        "BSpace", "C-k",  "C-u",  "C-w",   "M-b"};
    std::vector<std::string> keys;
    const int count = 4 + static_cast<int>(random() % 16);
    for (int i = 0; i < count; ++i) {
        if (random() % 8 == 0) {  // a long word, to wrap
            keys.push_back(std::string(5 + random() % 40, static_cast<char>('e' + random() % 4)));
        } else {
            keys.push_back(kKeys[random() % (sizeof kKeys / sizeof *kKeys)]);
        }
    }
    return keys;
}

// The keys of a sequence, named for a failure's message.
std::string names_of(const std::vector<std::string>& keys) {
    std::string named;
    for (const auto& key : keys) {
        named += key + " ";
    }
    return named;
}

// The screen and the cursor once they have stayed the same for a moment.
std::string settled(const Tmux& t) {
    std::string now = t.visible_and_cursor();
    for (int still = 0; still < 2;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        const std::string next = t.visible_and_cursor();
        still = next == now ? still + 1 : 0;
        now = next;
    }
    return now;
}

// A long word of random_keys, typed as text; the rest are named keys.
bool is_a_word(const std::string& key) {
    return key.size() > 1 && key.find_first_not_of("efgh") == std::string::npos;
}

// Seeded random key sequences typed at Tarvelo's first prompt and at readline's (bash's
// `read -e`) with the same prompt, at several widths: the screen's rows and the cursor agree
// after each sequence. Each sequence ends with the reply erased, so the next starts afresh.
TEST(LineEditing, TheScreenAgreesWithReadlineOnRandomKeys) {
    const std::string prompt = "Ingrese el numero de estudiantes: ";
    const unsigned seed = 20261226;
    std::mt19937 random(seed);
    for (const int width : {20, 37, 80}) {
        Tmux ours("differential-ours");
        Tmux theirs("differential-readline");
        ours.resize(width, 24);
        theirs.resize(width, 24);
        ours.start("clear; exec " + tarvelo());
        theirs.start(
            "clear; exec env INPUTRC=/dev/null bash --norc --noprofile -c " +
            transcript::shell_quoted("read -e -r -p " + transcript::shell_quoted(prompt) + " x"));
        ASSERT_TRUE(ours.shows("estudiantes:")) << ours.screen();
        ASSERT_TRUE(theirs.shows("estudiantes:")) << theirs.screen();
        for (int sequence = 0; sequence < 70; ++sequence) {
            const std::vector<std::string> keys = random_keys(random);
            ours.type(keys, is_a_word);
            theirs.type(keys, is_a_word);
            const std::string named = names_of(keys);
            ASSERT_EQ(settled(ours), settled(theirs)) << "seed " << seed << ", width " << width
                                                      << ", sequence " << sequence << ": " << named;
            ours.keys({"C-e", "C-u"});
            theirs.keys({"C-e", "C-u"});
        }
    }
}

// The rows a line of `text` takes at `width` columns, each without its trailing blanks, then
// empty rows up to `screen_rows` where it is given, and the place `cursor` of the line as
// "column,row".
std::string laid_out(const std::string& text, std::size_t cursor, std::size_t width,
                     std::size_t screen_rows = 0) {
    std::string rows;
    for (std::size_t at = 0; at < text.size(); at += width) {
        const std::string row = text.substr(at, width);
        rows += row.substr(0, row.find_last_not_of(' ') + 1) + "\n";
    }
    const std::size_t taken = (text.size() + width - 1) / width;
    rows += std::string(screen_rows > taken ? screen_rows - taken : 0, '\n');
    return rows + std::to_string(cursor % width) + "," + std::to_string(cursor / width) + "\n";
}

// What the editor does with the keys of random_keys, as the reply and its cursor.
console::editing::Editor edited(const std::vector<std::string>& keys) {
    using console::editing::Key;
    console::editing::Editor editor;
    editor.start();
    for (const auto& key : keys) {
        static const std::pair<const char*, Key> kNamed[] = {
            {"Left", Key::left},       {"Right", Key::right},      {"C-a", Key::home},
            {"C-e", Key::end},         {"BSpace", Key::backspace}, {"C-k", Key::erase_end},
            {"C-u", Key::erase_start}, {"C-w", Key::erase_word},   {"M-b", Key::word_left}};
        bool named = false;
        for (const auto& [name, press] : kNamed) {
            if (key == name) {
                editor.apply({press});
                named = true;
            }
        }
        if (!named) {
            editor.insert(key == "Space" ? std::string(" ") : key);
        }
    }
    return editor;
}

// Seeded random key sequences typed at Tarvelo's first prompt with text before it on its row
// that the program did not write: the rows show that text, the prompt and the reply as the
// terminal wraps them, and the cursor stands where the reply's is, at several widths (at 37 the
// text and the prompt fill their row).
TEST(LineEditing, TextBeforeThePromptLeavesTheRepliesRowsAndCursorRight) {
    const std::string line = ">> Ingrese el numero de estudiantes: ";
    const unsigned seed = 20270102;
    std::mt19937 random(seed);
    for (const std::size_t width : {std::size_t{20}, std::size_t{37}, std::size_t{80}}) {
        Tmux t("foreign-differential");
        t.resize(static_cast<int>(width), 24);
        t.start("clear; printf '>> '; exec " + tarvelo());
        ASSERT_TRUE(t.shows("estudiantes:")) << t.screen();
        for (int sequence = 0; sequence < 40; ++sequence) {
            const std::vector<std::string> keys = random_keys(random);
            t.type(keys, is_a_word);
            const console::editing::Editor editor = edited(keys);
            const std::string wanted =
                laid_out(line + editor.reply(), line.size() + editor.cursor(), width, 24);
            const std::string named = names_of(keys);
            ASSERT_EQ(settled(t), wanted) << "seed " << seed << ", width " << width << ", sequence "
                                          << sequence << ": " << named;
            t.keys({"C-e", "C-u"});
        }
    }
}

// The screen's rows from its first that is not empty to its last, and the cursor's place
// counted from that first row, once they have stayed the same for a moment.
std::string written(const Tmux& t) {
    const std::string now = settled(t);
    const std::size_t place = now.rfind('\n', now.size() - 2) + 1;
    std::string rows = now.substr(0, place);
    int x = 0;
    int y = 0;
    std::sscanf(now.c_str() + place, "%d,%d", &x, &y);
    const std::size_t first = rows.find_first_not_of('\n');
    if (first == std::string::npos) {
        return now.substr(place);
    }
    y -= static_cast<int>(first);  // the empty rows before it, one line break each
    rows.erase(0, first);
    while (rows.size() >= 2 && rows.compare(rows.size() - 2, 2, "\n\n") == 0) {
        rows.pop_back();
    }
    return rows + std::to_string(x) + "," + std::to_string(y) + "\n";
}

// The same with the window given a new width after each sequence, narrower than the text and the
// prompt too, the terminal re-wrapping its rows (tmux), with room above the line for the rows
// that re-wrapping adds: the rows are the line's at the new width, and the cursor is on the
// reply's, before the new width and after it. (Where re-wrapping pushes the line's first rows
// into the terminal's history, no program can reach them again, readline neither.)
TEST(LineEditing, TextBeforeThePromptAndNewWidthsLeaveTheRowsAndCursorRight) {
    const std::string line = ">> Ingrese el numero de estudiantes: ";
    const unsigned seed = 20270103;
    std::mt19937 random(seed);
    Tmux t("foreign-widths");
    t.resize(40, 50);
    t.start("clear; printf '" + std::string(25, '\n') + ">> '; exec " + tarvelo());
    ASSERT_TRUE(t.shows("estudiantes:")) << t.screen();
    std::size_t width = 40;
    for (int sequence = 0; sequence < 30; ++sequence) {
        const std::vector<std::string> keys = random_keys(random);
        t.type(keys, is_a_word);
        const console::editing::Editor editor = edited(keys);
        const std::string named = names_of(keys);
        const std::string text = line + editor.reply();
        const std::size_t cursor = line.size() + editor.cursor();
        ASSERT_EQ(written(t), laid_out(text, cursor, width))
            << "seed " << seed << ", sequence " << sequence << " at width " << width << ": "
            << named;
        width = 30 + random() % 50;
        t.resize(static_cast<int>(width), 50);
        ASSERT_EQ(written(t), laid_out(text, cursor, width))
            << "seed " << seed << ", sequence " << sequence << " then width " << width << ": "
            << named;
        t.keys({"C-e", "C-u"});
    }
}

// An escape sequence split by a slow link, and a terminal's answer to another program's
// query, store nothing.
TEST(LineEditing, ASplitSequenceAndATerminalsAnswerStoreNothing) {
    Tmux t("split-sequence");
    t.start(tarvelo());
    opening(t, "1");
    reply(t, "Carnet: ", {"A-1"});
    ASSERT_TRUE(t.shows("Nombre: "));
    t.text("Aa");
    t.bytes("\x1b[");
    ASSERT_TRUE(t.all_read());  // the rest comes after the program has waited for it
    t.bytes("D");
    t.text("n");
    t.bytes("\x1b]11;rgb:0000/0000/0000\x1b\\\x1bP1$r0m\x1b\\\x1bO2P");
    t.keys({"Enter"});
    grades(t);
    ends_well(t);
    EXPECT_EQ(t.file("notas.txt"), "A-1 Ana 1 2 3 4 5 ");
}

// With the terminal's end-of-file character disabled, Ctrl-Space (a NUL byte) on an empty
// reply does nothing; the slot that Linux leaves at 0 matches no key.
TEST(LineEditing, ADisabledEndOfFileKeyIsNoKey) {
    Tmux t("eof-undef");
    t.start("stty eof undef; " + tarvelo() + "; stty eof ^D");
    opening(t, "1");
    ASSERT_TRUE(t.shows("Carnet: "));
    t.keys({"C-Space"});
    t.text("A-1");
    t.keys({"Enter"});
    reply(t, "Nombre: ", {"Ana"});
    grades(t);
    ends_well(t);
    EXPECT_EQ(t.file("notas.txt"), "A-1 Ana 1 2 3 4 5 ");
}

// Ten runs of Tarvelo at its menu, each ended by `end` while resumes (SIGCONT) arrive all the
// time: its status is `expected`, and the terminal ends with its usual settings.
void end_among_resumes(Tmux& t, const std::function<void(int pid)>& end, int expected) {
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE(run);
#ifdef UNDER_ADDRESS_SANITIZER
        // LeakSanitizer's check at the end stops the program's threads with ptrace, which the
        // stream of SIGCONT keeps undoing: its tracer then waits for ever (gdb: a backtrace in
        // __sanitizer::ThreadSuspender::SuspendThread, internal_waitpid).
        t.start("ASAN_OPTIONS=detect_leaks=0 " + tarvelo());
#else
        t.start(tarvelo());
#endif
        reply(t, "estudiantes: ", {"0"});
        ASSERT_TRUE(t.shows("desea: "));
        const int pid = t.program();
        ASSERT_GT(pid, 0);
        std::atomic<bool> going{true};
        std::thread resumes([&] {
            while (going && kill(pid, SIGCONT) == 0) {
            }
        });
        end(pid);
        const int status = t.exit_status();
        going = false;
        resumes.join();
        EXPECT_EQ(status, expected) << t.screen();
        ASSERT_TRUE(t.settings_as_before()) << t.screen();
    }
}

// The program ends as ever (a resume that came while the settings were being put back took
// the editing mode again).
TEST(LineEditing, ResumesWhileTheProgramEndsLeaveTheUsualSettings) {
    Tmux t("resumes");
    end_among_resumes(
        t,
        [&](int) {
            t.text("1");
            t.keys({"Enter"});
        },
        0);
}

// A Ctrl-C ends it (a resume inside the Ctrl-C's handler took the editing mode back).
TEST(LineEditing, ACtrlCAmongResumesLeavesTheUsualSettings) {
    Tmux t("interrupted");
    end_among_resumes(
        t,
        [](int pid) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            kill(pid, SIGINT);
        },
        128 + SIGINT);
}

}  // namespace
