// The line editor of a reply typed at a terminal, as pure parts: the keys that the terminal's
// bytes make, the reply and its cursor that the keys change, and the bytes that bring the
// screen from what it shows to what the reply is. Characters are Windows-1252 bytes, one
// column each but a tab, which shows as the blanks to the next tab stop.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace console::editing {

enum class Key {
    none,       // nothing yet: a sequence is still open
    ignored,    // a key that does nothing here (a function key, Alt-x, a lone Esc)
    character,  // inserts its byte
    enter,
    left,
    right,
    word_left,   // Ctrl-Left, Alt-B: to the start of the word before the cursor
    word_right,  // Ctrl-Right, Alt-F: to the start of the next word
    home,
    end,
    backspace,
    erase,        // Delete: the character under the cursor
    erase_start,  // Ctrl-U
    erase_end,    // Ctrl-K
    erase_word,   // Ctrl-W
    up,
    down,
    end_of_input,  // Ctrl-D
    position,      // the terminal's answer to "where is the cursor?": no key
};

struct Press {
    Key key = Key::none;
    char byte = 0;  // of a character
    // Of a position, counted from 1 as the terminal counts them.
    int row = 0;
    int column = 0;
};

// What asks the terminal where its cursor is; it answers "ESC [ row ; column R".
constexpr const char* kAskPosition = "\x1b[6n";

// The terminal's own control characters (its VERASE, VKILL, VWERASE and VEOF); a slot the
// terminal has disabled is kDisabled, which no byte matches.
constexpr int kDisabled = -1;
struct ControlCharacters {
    int erase = 0x7F;
    int kill = 0x15;
    int word_erase = 0x17;
    int end_of_file = 0x04;
};

// Turns the bytes a terminal sends into keys, keeping an escape sequence open across reads.
// The forms of xterm, VT220, rxvt, tmux/screen and the Linux console are known; every other
// sequence is one ignored key, whatever its length, and so is a control string (OSC, DCS,
// SOS, PM, APC: a terminal's answer to some program's query) up to its end.
class KeyDecoder {
  public:
    explicit KeyDecoder(ControlCharacters controls = {}) : controls_(controls) {}
    Press feed(unsigned char byte);
    // An escape sequence is open: a lone Esc if nothing follows it soon.
    bool open() const { return state_ != State::ground; }
    // A control string is open, which a terminal sends in one piece: a pause of typing speed
    // in it (kTypedGap) makes it a typed Alt-key.
    bool in_control_string() const {
        return state_ == State::control_string || state_ == State::control_string_escape;
    }
    static constexpr int kTypedGap = 50;  // milliseconds
    // How long the rest of an escape sequence may take to come, in milliseconds, as readline
    // waits.
    static constexpr int kSequenceWait = 500;
    // Nothing followed in time: the open sequence is an ignored key. For a control string,
    // the bytes typed after its Alt-key are handed back, to be fed again as keys.
    Press expire(std::string* typed_after = nullptr);
    // A control string that a line break or an Esc other than its terminator ended was typed
    // keys: its introducer is the ignored key that `feed` gave, and its bytes, the ending one
    // included, are handed back here once, to be fed again as keys. False where there are none.
    bool take_typed(std::string& typed);

  private:
    enum class State {
        ground,
        escape,
        csi,
        linux_function,
        ss3,
        mouse,
        control_string,         // up to BEL, ST ("ESC \\") or a line break
        control_string_escape,  // an Esc inside it
    };
    Press plain(unsigned char byte) const;
    Press csi_final(unsigned char final) const;

    ControlCharacters controls_;
    State state_ = State::ground;
    std::string parameters_;  // of a CSI or SS3 sequence, capped
    std::string string_;      // of a control string, up to kStringKept bytes
    bool string_long_ = false;
    std::string typed_;  // handed back, when a control string turned out to be typed keys
    Press typed_keys(unsigned char ending);
    static constexpr std::size_t kStringKept = 256;
    int mouse_bytes_ = 0;  // still to come of an X10 mouse report
};

// What a key did to the reply.
enum class Outcome { edited, finished, ended };

// The reply being typed, its cursor, and the replies finished earlier in this run.
class Editor {
  public:
    Outcome apply(Press press);
    // Inserts characters at the cursor in one step, as a paste's run of them.
    void insert(std::string_view characters);
    // Starts the next reply, empty.
    void start();
    const std::string& reply() const { return reply_; }
    std::size_t cursor() const { return cursor_; }

  private:
    void recall(std::size_t entry);

    std::string reply_;
    std::size_t cursor_ = 0;
    std::vector<std::string> history_;
    std::size_t recalled_ = 0;  // the history entry shown; history_.size() for the new reply
    std::string typed_;         // the new reply, kept while an older one is shown
};

// Where the screen stands: the reply as shown (a tab as its blanks), and the cursor's place in
// it.
struct Shown {
    std::string text;
    std::size_t cursor = 0;
    // Characters were written: after a prompt that fills its row, the cursor has gone on to the
    // next row, where it stays while the reply is erased.
    bool written = false;
};

// The bytes that bring the screen from `shown` to `reply` with its cursor at `cursor`, the
// reply starting at column `start` of a terminal `width` columns wide; `shown` becomes the
// new state. Typing at the end writes the characters alone; any other change rewrites from
// the first changed character on and clears what is left after it. The cursor is never left
// in the last column's pending wrap: a row filled to its end is followed by a line break.
std::string draw(Shown& shown, const std::string& reply, std::size_t cursor, std::size_t start,
                 std::size_t width);

// The bytes that end the line at Enter: the reply drawn whole, the cursor past it and on the
// next row (where it already is after a reply that fills its last row, or one typed and erased
// after a prompt that fills its own).
std::string enter(Shown& shown, const std::string& reply, std::size_t start, std::size_t width);

// Where a line of output leaves the cursor on a terminal `width` columns wide, as a count of
// places from the line's start (its row the count / width, its column the rest; a count that
// is a whole number of rows is the pending wrap of the row before): each byte one place, a tab
// to the next multiple of 8 of its row, never past the row's last column.
std::size_t place_after(std::string_view line, std::size_t width);

// The bytes that move the cursor from place `from` of the shown reply to place `to`: rows up
// or down, then along the row from where it is.
std::string move(std::size_t from, std::size_t to, std::size_t start, std::size_t width);

// The fewest columns of text before `prompt` on its row that bring the prompt's end to column
// `at` (from 0) of a terminal `width` columns wide, its tabs counted anew; 0 where none does.
std::size_t columns_before(std::string_view prompt, std::size_t at, std::size_t width);

// Where to write a line again once the terminal is `width` columns wide: the bytes that bring
// the cursor there, and the place on the line it is then at. The line was drawn at
// `old_width`, the cursor at its place `place` (`at_end`: past its last character), after
// `foreign` places of text that is not the program's; the terminal has its cursor at `row` and
// `column` now (from 1; 0 when it did not say). A terminal that re-wraps its rows to the new
// width (tmux, most emulators) has moved the cursor with them, and the rows it pushed above the
// screen stay there, so writing starts on the screen's first row; one that does not (xterm)
// has left the rows as the old width made them.
struct Rewritten {
    std::string bytes;
    std::size_t from = 0;
};
Rewritten rewrite_at(std::size_t place, bool at_end, std::size_t foreign, std::size_t old_width,
                     std::size_t width, int row, int column);

// The reply as the screen shows it, each tab as the blanks up to the next multiple of 8
// columns of its row, the reply starting at column `start`; `cursor`, a place in the reply,
// becomes its place there.
std::string shown_text(const std::string& reply, std::size_t start, std::size_t width,
                       std::size_t* cursor);

}  // namespace console::editing
