// The line editor without a terminal: the keys that terminals' bytes make, what keys do to a
// reply, and the bytes that draw it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "editing/line_editor.hpp"

namespace {

using console::editing::ControlCharacters;
using console::editing::Editor;
using console::editing::Key;
using console::editing::KeyDecoder;
using console::editing::Outcome;
using console::editing::Press;
using console::editing::Shown;

// The keys of the bytes, as letters: a character as itself, other keys by name in brackets.
std::string keys_of(const std::string& bytes, ControlCharacters controls = {}) {
    KeyDecoder decoder(controls);
    std::string keys;
    auto name = [&](Press press) {
        static const char* const kNames[] = {"",
                                             "[ignored]",
                                             "",
                                             "[enter]",
                                             "[left]",
                                             "[right]",
                                             "[word-left]",
                                             "[word-right]",
                                             "[home]",
                                             "[end]",
                                             "[bs]",
                                             "[del]",
                                             "[kill-start]",
                                             "[kill-end]",
                                             "[kill-word]",
                                             "[up]",
                                             "[down]",
                                             "[eof]"};
        keys += press.key == Key::character ? std::string(1, press.byte)
                : press.key == Key::position
                    ? "[at " + std::to_string(press.row) + "," + std::to_string(press.column) + "]"
                    : kNames[static_cast<int>(press.key)];
    };
    std::string queue = bytes;
    for (std::size_t at = 0; at < queue.size(); ++at) {
        name(decoder.feed(static_cast<unsigned char>(queue[at])));
        if (std::string typed; decoder.take_typed(typed)) {
            queue.insert(at + 1, typed);
        }
    }
    name(decoder.expire());
    return keys;
}

// A control string's introducer typed as an Alt-key, a pause of typing speed, then letters:
// the pause hands back what came after it, to be keys; a terminal's long answer is not.
TEST(Keys, AControlStringCutByAPauseIsATypedAltKey) {
    for (const char introducer : {']', 'P', 'X', '^', '_'}) {
        KeyDecoder decoder;
        EXPECT_EQ(decoder.feed(0x1B).key, Key::none);
        EXPECT_EQ(decoder.feed(static_cast<unsigned char>(introducer)).key, Key::none);
        EXPECT_TRUE(decoder.in_control_string());
        EXPECT_EQ(decoder.feed('M').key, Key::none);
        std::string typed_after;
        EXPECT_EQ(decoder.expire(&typed_after).key, Key::ignored);
        EXPECT_EQ(typed_after, "M");
        EXPECT_FALSE(decoder.open());
        EXPECT_EQ(decoder.feed('a').byte, 'a');
    }
    KeyDecoder decoder;
    for (const char c : "\x1b]52;c;" + std::string(300, 'Q')) {
        decoder.feed(static_cast<unsigned char>(c));
    }
    std::string typed_after;
    decoder.expire(&typed_after);
    EXPECT_EQ(typed_after, "");
}

struct Sequence {
    const char* name;
    std::string bytes;
    std::string keys;
};

void PrintTo(const Sequence& s, std::ostream* os) {
    *os << s.name;
}

class Keys : public testing::TestWithParam<Sequence> {};

TEST_P(Keys, AreDecoded) {
    EXPECT_EQ(keys_of(GetParam().bytes), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, Keys,
    testing::Values(
        Sequence{"text", "Jos\xE9 \x80", "Jos\xE9 \x80"},
        Sequence{"arrows_xterm", "\x1b[A\x1b[B\x1b[C\x1b[D", "[up][down][right][left]"},
        Sequence{"arrows_application_mode", "\x1bOA\x1bOB\x1bOC\x1bOD", "[up][down][right][left]"},
        Sequence{"arrows_with_modifiers", "\x1b[1;2C\x1b[1;2D\x1b[1;3C", "[right][left][right]"},
        Sequence{"ctrl_arrows_and_alt_b_f_move_words",
                 "\x1b[1;5C\x1b[1;5D\x1bOc\x1bOd\x1b"
                 "b\x1b"
                 "f",
                 "[word-right][word-left][word-right][word-left][word-left][word-right]"},
        Sequence{"home_and_end_every_form", "\x1b[H\x1bOH\x1b[1~\x1b[7~\x1b[F\x1bOF\x1b[4~\x1b[8~",
                 "[home][home][home][home][end][end][end][end]"},
        Sequence{"delete", "\x1b[3~", "[del]"},
        Sequence{"function_keys_vt220", "\x1b[15~\x1b[24~\x1b[2~\x1b[5~\x1b[6~x",
                 "[ignored][ignored][ignored][ignored][ignored]x"},
        Sequence{"function_keys_xterm", "\x1bOP\x1b[1;2P\x1bOSx", "[ignored][ignored][ignored]x"},
        Sequence{"function_keys_linux_console", "\x1b[[A\x1b[[Ex", "[ignored][ignored]x"},
        Sequence{"rxvt_shifted_keys", "\x1b[2$\x1b[3^x", "[ignored][ignored]x"},
        Sequence{"alt_letter", "\x1bxy", "[ignored]y"},
        Sequence{"sgr_mouse_report", "\x1b[<0;12;5Mx", "[ignored]x"},
        Sequence{"x10_mouse_report", "\x1b[M !!x", "[ignored]x"},
        Sequence{"unknown_csi", "\x1b[?1;2;3zx", "[ignored]x"},
        Sequence{"position_reports", "\x1b[12;40R\x1b[1;5Rx\x1b[9999;2000R",
                 "[at 12,40][at 1,5]x[at 9999,2000]"},
        Sequence{"not_position_reports", "\x1b[5R\x1b[;3R\x1b[0;3R\x1b[1;2;3R\x1bO1;5Rx",
                 "[ignored][ignored][ignored][ignored][ignored]x"},
        Sequence{"lone_escape_at_the_end", "ab\x1b", "ab[ignored]"},
        Sequence{"control_keys", "\x01\x05\x0b\x15\x17\x04\x7f\x08\t\n\r",
                 "[home][end][kill-end][kill-start][kill-word][eof][bs][bs]\t[enter][enter]"},
        Sequence{"other_controls", "\x02\x06\x0f\x1cx", "[ignored][ignored][ignored][ignored]x"},
        Sequence{"a_broken_sequence_is_dropped", "\x1b[1\x01x", "[ignored]x"},
        Sequence{"function_keys_ss3_with_modifiers", "\x1bO2P\x1bO1;2P\x1bO5Cx",
                 "[ignored][ignored][ignored]x"},
        Sequence{"osc_answer_ended_by_st", "\x1b]11;rgb:0000/0000/0000\x1b\\x", "[ignored]x"},
        Sequence{"osc_answer_ended_by_bel", "\x1b]10;rgb:ffff/ffff/ffff\x07x", "[ignored]x"},
        Sequence{"dcs_answer", "\x1bP1$r0m\x1b\\x", "[ignored]x"},
        Sequence{"apc_pm_and_sos_strings", "\x1b_a\x1b\\\x1b^b\x1b\\\x1bXc\x1b\\x",
                 "[ignored][ignored][ignored]x"},
        // Typed keys after an Alt-key that looked like a string's start, in one read, as
        // type-ahead comes: handed back as keys where a line break or an escape sequence shows
        // it; a terminal's long answer is not.
        Sequence{"an_escape_inside_a_string_hands_it_back", "\x1b]abc\x1b[Dx",
                 "[ignored]abc[left]x"},
        Sequence{"a_line_break_ends_a_string_typed", "\x1bPab\rx", "[ignored]ab[enter]x"},
        Sequence{"each_introducer_typed_ahead",
                 "Ana\x1b]Maria\rAna\x1bPM\rAna\x1bXM\rAna\x1b^M\rAna\x1b_M\r",
                 "Ana[ignored]Maria[enter]Ana[ignored]M[enter]Ana[ignored]M[enter]"
                 "Ana[ignored]M[enter]Ana[ignored]M[enter]"},
        Sequence{"a_long_answer_cut_by_a_line_break", "\x1b]52;c;" + std::string(300, 'Q') + "\rx",
                 "[enter]x"}),
    [](const testing::TestParamInfo<Sequence>& param) { return std::string(param.param.name); });

// The terminal's own erase and kill characters, as `stty erase ^H kill ^X` sets them.
TEST(Keys, FollowTheTerminalsControlCharacters) {
    ControlCharacters controls;
    controls.erase = 0x08;
    controls.kill = 0x18;
    EXPECT_EQ(keys_of("\x08\x18\x7f\x15", controls), "[bs][kill-start][bs][ignored]");
}

// A slot the terminal has disabled (`stty eof undef`) matches nothing, not even a NUL byte
// (Ctrl-Space).
TEST(Keys, ADisabledControlCharacterMatchesNothing) {
    const ControlCharacters disabled{console::editing::kDisabled, console::editing::kDisabled,
                                     console::editing::kDisabled, console::editing::kDisabled};
    EXPECT_EQ(keys_of(std::string("\0\x04\x7f", 3), disabled), "[ignored][ignored][bs]");
}

// Applies the keys of `bytes` to the editor; the reply with "|" at the cursor.
std::string edited(Editor& editor, const std::string& bytes) {
    KeyDecoder decoder;
    for (const char c : bytes) {
        editor.apply(decoder.feed(static_cast<unsigned char>(c)));
    }
    std::string shown = editor.reply();
    return shown.insert(editor.cursor(), "|");
}

struct Editing {
    const char* name;
    std::string bytes;
    std::string reply;  // with "|" at the cursor
};

void PrintTo(const Editing& e, std::ostream* os) {
    *os << e.name;
}

class Edits : public testing::TestWithParam<Editing> {};

TEST_P(Edits, ChangeTheReplyAndItsCursor) {
    Editor editor;
    editor.start();
    EXPECT_EQ(edited(editor, GetParam().bytes), GetParam().reply);
}

const std::string kLeft = "\x1b[D";
const std::string kRight = "\x1b[C";
const std::string kCtrlLeft = "\x1b[1;5D";
const std::string kCtrlRight = "\x1b[1;5C";

INSTANTIATE_TEST_SUITE_P(
    Keys, Edits,
    testing::Values(
        Editing{"insert_at_the_cursor", "Jse" + kLeft + kLeft + "o", "Jo|se"},
        Editing{"left_and_right_stop_at_the_ends", "ab" + kRight + kLeft + kLeft + kLeft + "x",
                "x|ab"},
        Editing{"home_and_end",
                "bc\x01"
                "a\x05"
                "d",
                "abcd|"},
        Editing{"backspace_and_delete", "abcd" + kLeft + kLeft + "\x7f\x1b[3~", "a|d"},
        Editing{"backspace_at_the_start",
                "\x01\x7f"
                "a",
                "a|"},
        Editing{"ctrl_u_erases_to_the_start", "abcd" + kLeft + "\x15", "|d"},
        Editing{"ctrl_k_erases_to_the_end", "abcd" + kLeft + kLeft + "\x0b", "ab|"},
        Editing{"ctrl_w_erases_the_word_before", "uno dos  \x17", "uno |"},
        Editing{"ctrl_w_in_a_word", "uno dos" + kLeft + "\x17", "uno |s"},
        Editing{"ctrl_d_erases_under_the_cursor", "ab" + kLeft + "\x04", "a|"},
        Editing{"tab_is_inserted", "a\tb", "a\tb|"},
        Editing{"ctrl_left_to_the_start_of_the_word_before", "uno dos  " + kCtrlLeft + "x",
                "uno x|dos  "},
        Editing{"ctrl_left_in_a_word_and_at_the_start",
                "uno dos" + kLeft + kCtrlLeft + kCtrlLeft + kCtrlLeft + "x", "x|uno dos"},
        Editing{"ctrl_right_to_the_start_of_the_next_word",
                "uno  dos tres\x01" + kCtrlRight + "x" + kCtrlRight + kCtrlRight + kCtrlRight + "y",
                "uno  xdos tresy|"},
        Editing{"ignored_keys_change_nothing",
                "a\x1b[15~\x1bOP\x02"
                "b",
                "ab|"}),
    [](const testing::TestParamInfo<Editing>& param) { return std::string(param.param.name); });

TEST(Edits, EnterFinishesAndCtrlDOnAnEmptyReplyEndsTheInput) {
    Editor editor;
    editor.start();
    EXPECT_EQ(editor.apply({Key::end_of_input}), Outcome::ended);
    edited(editor, "a");
    EXPECT_EQ(editor.apply({Key::end_of_input}), Outcome::edited);
    EXPECT_EQ(editor.apply({Key::enter}), Outcome::finished);
}

// Up and Down go through the finished replies of the run; the reply being typed comes back
// after the newest.
TEST(Edits, UpAndDownGoThroughTheRepliesOfTheRun) {
    Editor editor;
    for (const char* reply : {"uno", "dos", "dos", "", "tres"}) {
        editor.start();
        edited(editor, reply);
        editor.apply({Key::enter});
    }
    editor.start();
    edited(editor, "cua");
    const std::string up = "\x1b[A";
    const std::string down = "\x1b[B";
    EXPECT_EQ(edited(editor, up), "tres|");
    EXPECT_EQ(edited(editor, up), "dos|");  // an empty reply and a repeated one are not kept
    EXPECT_EQ(edited(editor, up), "uno|");
    EXPECT_EQ(edited(editor, up), "uno|");
    EXPECT_EQ(edited(editor, down + down), "tres|");
    EXPECT_EQ(edited(editor, down), "cua|");
    EXPECT_EQ(edited(editor, down), "cua|");
}

// Drawing: what the screen gets for each change, from column 8 of a terminal 20 wide.
TEST(Drawing, TypingAtTheEndWritesTheCharactersAlone) {
    Shown shown;
    EXPECT_EQ(console::editing::draw(shown, "Jo", 2, 8, 20), "Jo");
    EXPECT_EQ(console::editing::draw(shown, "Jose", 4, 8, 20), "se");
    EXPECT_EQ(console::editing::draw(shown, "Jose", 4, 8, 20), "");
}

TEST(Drawing, AChangeInsideRewritesFromItAndMovesBack) {
    Shown shown{"Jse", 1};
    EXPECT_EQ(console::editing::draw(shown, "Jose", 2, 8, 20), "ose\x1b[2D");
    EXPECT_EQ(console::editing::draw(shown, "Jse", 1, 8, 20), "\x1b[1Dse\x1b[J\x1b[2D");
    EXPECT_EQ(shown.text, "Jse");
    EXPECT_EQ(shown.cursor, 1u);
}

TEST(Drawing, AReplyWiderThanTheTerminalWrapsAndMovesByRows) {
    Shown shown;
    // 12 characters fill the first row exactly: the cursor is put on the next row at once.
    EXPECT_EQ(console::editing::draw(shown, std::string(12, 'a'), 12, 8, 20),
              std::string(12, 'a') + "\r\n");
    EXPECT_EQ(console::editing::draw(shown, std::string(12, 'a'), 0, 8, 20), "\x1b[1A\x1b[8C");
    EXPECT_EQ(console::editing::draw(shown, std::string(12, 'a'), 12, 8, 20), "\x1b[1B\x1b[8D");
    EXPECT_EQ(console::editing::enter(shown, std::string(12, 'a'), 8, 20), "");
    Shown other;
    EXPECT_EQ(console::editing::enter(other, "ab", 8, 20), "ab\n");
}

// Where a prompt's last line leaves the cursor: a tab goes to the next multiple of 8 of its own
// row, and never past the row's last column.
TEST(Drawing, APromptsTabStopsOnItsOwnRow) {
    using console::editing::place_after;
    const std::string quilomar = "Escriba el radio de la circunferencia:\t";  // 38 bytes, a tab
    const struct {
        std::string line;
        std::size_t width;
        std::size_t place;
    } cases[] = {
        {quilomar, 80, 40},       // the tab to column 40
        {quilomar, 40, 39},       // to the last column, not past it
        {quilomar, 30, 30 + 16},  // its second row holds 8 bytes: the tab to that row's 16
        {"ab\t", 20, 8},          // a short line
        {"\t", 20, 8},            // a tab at the line's start
        {std::string(20, 'a') + "\t", 20, 20},  // in the pending wrap: stays
        {std::string(21, 'a') + "\t", 20, 28},  // on the next row, from its column 1
        {"abc", 2, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line + " at " + std::to_string(c.width));
        EXPECT_EQ(place_after(c.line, c.width), c.place);
    }
}

// Text before the prompt that the program did not write, found from the column where the
// terminal has the prompt's end: the fewest columns that put it there, a tab counted anew.
TEST(Drawing, TheTextBeforeAPromptIsFoundFromWhereThePromptEnds) {
    using console::editing::columns_before;
    const struct {
        std::string prompt;
        std::size_t at;
        std::size_t width;
        std::size_t before;
    } cases[] = {
        {"Nombre: ", 11, 80, 3},  // ">> " before it
        {"Nombre: ", 3, 10, 5},   // the prompt wrapped: 5 + 8 = 13, column 3 of the second row
        {"abc:\t", 16, 40, 4},    // 4 + 4 letters, then the tab to 16
        {"abc:\t", 39, 40, 28},   // 28 + 4 letters, then the tab to the last column
        {"", 7, 20, 7},           // no prompt: the text alone
        {"Nombre: ", 8, 80, 0},   // nothing before it: not looked for
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prompt + " at " + std::to_string(c.at));
        EXPECT_EQ(columns_before(c.prompt, c.at, c.width), c.before);
    }
}

// Where a line is written again at a new width, from where the terminal says its cursor is:
// re-wrapped or not, rows pushed above the screen, the cursor in a pending wrap or after the
// line break of a line that filled its last row, text before the prompt, no answer at all.
TEST(Drawing, ALineIsWrittenAgainFromWhereTheNewWidthLeftIt) {
    using console::editing::rewrite_at;
    const struct {
        const char* name;
        std::size_t place;
        bool at_end;
        std::size_t foreign;
        std::size_t old_width;
        std::size_t width;
        int row;
        int column;
        std::string bytes;
        std::size_t from;
    } cases[] = {
        {"re-wrapped narrower", 50, true, 0, 40, 30, 2, 21, "\x1b[1A\r", 0},
        {"re-wrapped wider", 50, true, 0, 30, 40, 5, 11, "\x1b[1A\r", 0},
        {"a row pushed above the screen", 50, true, 0, 30, 20, 2, 11, "\x1b[1A\r", 20},
        {"the cursor in a pending wrap", 50, true, 0, 20, 10, 2, 11, "\x1b[1A\r", 30},
        {"the same, told as the last column", 50, true, 0, 20, 10, 5, 10, "\x1b[4A\r", 0},
        {"after the break of a full row", 50, true, 0, 10, 20, 4, 1, "\x1b[3A\r", 0},
        {"not re-wrapped (xterm)", 50, true, 0, 40, 30, 7, 11, "\x1b[1A\r", 0},
        {"no answer", 50, true, 0, 40, 30, 0, 0, "\x1b[1A\r", 0},
        {"on the line's first row", 20, false, 0, 40, 30, 9, 21, "\r", 0},
        {"text before the prompt", 53, true, 3, 40, 30, 6, 24, "\x1b[1A\r\x1b[3C", 3},
        {"text before it, on a row of its own", 53, true, 33, 40, 30, 6, 24, "\r\x1b[3C", 33},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r =
            rewrite_at(c.place, c.at_end, c.foreign, c.old_width, c.width, c.row, c.column);
        EXPECT_EQ(r.bytes, c.bytes);
        EXPECT_EQ(r.from, c.from);
    }
}

// After a prompt that fills its row (20 columns of 20), the cursor waits in the row's pending
// wrap: Enter at once goes to the next row; a reply typed there and erased has taken the cursor
// to that row already, and Enter adds no blank row. Without a prompt, the row is the reply's.
TEST(Drawing, AnErasedReplyAfterAPromptThatFillsItsRowLeavesNoBlankRow) {
    Shown untouched;
    EXPECT_EQ(console::editing::enter(untouched, "", 20, 20), "\n");
    Shown erased;
    EXPECT_EQ(console::editing::draw(erased, "a", 1, 20, 20), "a");
    EXPECT_EQ(console::editing::draw(erased, "", 0, 20, 20), "\x1b[1D\x1b[J");
    EXPECT_EQ(console::editing::enter(erased, "", 20, 20), "");
    Shown no_prompt;
    EXPECT_EQ(console::editing::draw(no_prompt, "a", 1, 0, 20), "a");
    EXPECT_EQ(console::editing::draw(no_prompt, "", 0, 0, 20), "\x1b[1D\x1b[J");
    EXPECT_EQ(console::editing::enter(no_prompt, "", 0, 20), "\n");
}

// Erasing back to a reply that ends on a row's last column: the cursor goes to that end and
// stays on the row after it, where the erased character was, and clears it.
TEST(Drawing, ErasingBackToARowsEndClearsFromThere) {
    Shown shown;
    EXPECT_EQ(console::editing::draw(shown, std::string(13, 'a'), 13, 8, 20), std::string(13, 'a'));
    EXPECT_EQ(console::editing::draw(shown, std::string(12, 'a'), 12, 8, 20), "\x1b[1D\x1b[J");
    EXPECT_EQ(console::editing::draw(shown, std::string(11, 'a'), 11, 8, 20),
              "\x1b[1A\x1b[19C\x1b[J");
}

// A tab shows as the blanks to the next multiple of 8 columns of its row, so that "A<Tab>17" and
// "A 17" look apart; moves and wraps count them.
TEST(Drawing, ATabShowsAsTheBlanksToTheNextTabStop) {
    Shown shown;
    EXPECT_EQ(console::editing::draw(shown, "A\t17", 4, 0, 80), "A       17");
    EXPECT_EQ(console::editing::draw(shown, "A\t17", 2, 0, 80), "\x1b[2D");
    EXPECT_EQ(console::editing::draw(shown, "A\t17", 1, 0, 80), "\x1b[7D");
    EXPECT_EQ(console::editing::draw(shown, "Ax\t17", 2, 0, 80), "x      17\x1b[8D");
    Shown after_a_prompt;
    EXPECT_EQ(console::editing::draw(after_a_prompt, "\t", 1, 6, 80), "  ");
    Shown wrapped;  // from column 16 of 20: the tab fills the row, and "b" begins the next
    EXPECT_EQ(console::editing::draw(wrapped, "\t", 1, 16, 20), "    \r\n");
    EXPECT_EQ(console::editing::draw(wrapped, "\tb", 2, 16, 20), "b");
    EXPECT_EQ(console::editing::enter(wrapped, "\tb", 16, 20), "\n");
}

// A paste inserts its run of characters in one step, however long the reply: a million
// characters in front of a million take about as long as at its end.
TEST(Edits, APasteIntoTheMiddleOfALongReplyIsInsertedInOneStep) {
    Editor editor;
    editor.start();
    const std::string half(1 << 20, 'a');
    editor.insert(half);
    editor.apply({Key::home});
    editor.insert(std::string(1 << 20, 'b'));
    EXPECT_EQ(editor.reply(), std::string(1 << 20, 'b') + half);
    EXPECT_EQ(editor.cursor(), std::size_t{1} << 20);
}

}  // namespace
