// The line editor's pure parts: key decoding, editing and drawing.
#include "line_editor.hpp"

#include <algorithm>

namespace console::editing {
namespace {

// Turns terminal bytes into keys, keys into changes of a reply, and those changes into the bytes
// that update the screen. KeyDecoder::feed takes one byte per call and gives Key::none while a
// sequence is open; expire closes a sequence that got no further bytes. Editor::apply takes each
// Press and keeps the reply, its cursor and the history. draw compares the reply with the Shown
// state left by the call before and writes from the first difference on, so Shown must match the
// real screen, with start and width unchanged between calls.
constexpr unsigned char kEscape = 0x1B;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The modifier after the first ";" of CSI parameters ("1;5" is Ctrl), or 1 for none.
int modifier(const std::string& parameters) {
    // Only a single digit that ends the parameters counts. "1;10" and "1;5;3" give 0, which is not
    // kCtrl, so a longer value that begins with 5 is not taken for Ctrl.
    const std::size_t semicolon = parameters.find(';');
    if (semicolon == std::string::npos || semicolon + 1 >= parameters.size()) {
        return 1;
    }
    const char c = parameters[semicolon + 1];
    return c >= '0' && c <= '9' && parameters.size() == semicolon + 2 ? c - '0' : 0;
}

constexpr int kCtrl = 5;

// The number before the first ";" of CSI parameters, or -1 when there is none.
int first_number(const std::string& parameters) {
    // -1 tells missing digits from a real 0: ";5" and "?25" both give -1.
    int number = -1;
    for (const char c : parameters) {
        if (c < '0' || c > '9') {
            break;
        }
        // The cap keeps the product within int however many digits come, and 1000 is no number
        // that csi_final knows.
        number = std::min((number < 0 ? 0 : number) * 10 + (c - '0'), 1000);
    }
    return number;
}

}  // namespace

Press KeyDecoder::plain(unsigned char byte) const {
    if (byte == '\n' || byte == '\r') {
        return {Key::enter};
    }
    // The configured characters are ints, so a byte, 0 to 255, cannot equal kDisabled. They are
    // tested before the fixed Ctrl keys below: with a kill character of 0x01, Ctrl-A erases to the
    // start instead of going there. 0x7F and 0x08 are backspace even when another erase character
    // is configured.
    if (byte == controls_.erase || byte == 0x7F || byte == 0x08) {
        return {Key::backspace};
    }
    if (byte == controls_.kill) {
        return {Key::erase_start};
    }
    if (byte == controls_.word_erase) {
        return {Key::erase_word};
    }
    if (byte == controls_.end_of_file) {
        return {Key::end_of_input};
    }
    switch (byte) {
        case 0x01:
            return {Key::home};
        case 0x05:
            return {Key::end};
        case 0x0B:
            return {Key::erase_end};
        case '\t':
            return {Key::character, '\t'};
        default:
            break;
    }
    // The test is on the unsigned byte. As a signed char, 0xE9 would be negative and be dropped as
    // a control character.
    if (byte < 0x20) {
        return {Key::ignored};
    }
    return {Key::character, static_cast<char>(byte)};
}

// The keys of CSI sequences: arrows, Home and End with or without parameters ("ESC [ 1 ; 5 C"
// is Ctrl-Right, a word; other modifiers leave the key as it is), and the VT220 forms
// "ESC [ n ~".
Press KeyDecoder::csi_final(unsigned char final) const {
    // Arrows, Home and End accept no number or 1, so "ESC [ C" is a key and "ESC [ 2 C" is
    // ignored. The "~" forms look at the number alone: "ESC [ 3 ; 5 ~" still erases.
    const int number = first_number(parameters_);
    const bool plain_or_modified = number < 0 || number == 1;
    const bool ctrl = modifier(parameters_) == kCtrl;
    switch (final) {
        case 'A':
            return {plain_or_modified ? Key::up : Key::ignored};
        case 'B':
            return {plain_or_modified ? Key::down : Key::ignored};
        case 'C':
            return {!plain_or_modified ? Key::ignored : ctrl ? Key::word_right : Key::right};
        case 'D':
            return {!plain_or_modified ? Key::ignored : ctrl ? Key::word_left : Key::left};
        case 'H':
            return {plain_or_modified ? Key::home : Key::ignored};
        case 'F':
            return {plain_or_modified ? Key::end : Key::ignored};
        case '~':
            switch (number) {
                case 1:
                case 7:
                    return {Key::home};
                case 4:
                case 8:
                    return {Key::end};
                case 3:
                    return {Key::erase};
                default:
                    return {Key::ignored};
            }
        default:
            return {Key::ignored};
    }
}

Press KeyDecoder::feed(unsigned char byte) {
    switch (state_) {
        case State::ground:
            if (byte == kEscape) {
                state_ = State::escape;
                return {Key::none};
            }
            return plain(byte);
        case State::escape:
            if (byte == '[') {
                state_ = State::csi;
                parameters_.clear();
                return {Key::none};
            }
            if (byte == 'O') {
                state_ = State::ss3;
                parameters_.clear();
                return {Key::none};
            }
            if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
                state_ = State::control_string;
                string_.clear();
                string_long_ = false;
                return {Key::none};
            }
            // The state stays escape, so the second Esc can still open a sequence: Esc, Esc, "[",
            // "A" gives up.
            if (byte == kEscape) {
                return {Key::none};  // Alt-Esc, or a lone Esc typed twice
            }
            state_ = State::ground;
            if (byte == 'b' || byte == 'B') {
                return {Key::word_left};
            }
            if (byte == 'f' || byte == 'F') {
                return {Key::word_right};
            }
            return {Key::ignored};  // Alt and another key
        case State::csi:
            // Without this state the second "[" would count as the final byte, and the letter
            // after it would be typed into the reply.
            if (byte == '[' && parameters_.empty()) {
                state_ = State::linux_function;  // "ESC [ [ A" is the Linux console's F1
                return {Key::none};
            }
            // Only a bare "M" has raw bytes after it; with parameters it is an ordinary final byte
            // and an ignored key. The raw bytes are counted and not looked at, or they could end
            // up in the reply.
            if (byte == 'M' && parameters_.empty()) {
                state_ = State::mouse;  // an X10 mouse report: three raw bytes follow
                mouse_bytes_ = 3;
                return {Key::none};
            }
            // "$" lies in the parameter range but ends a sequence here. Kept as a parameter, it
            // would leave "ESC [ 3 $" open to swallow the next key.
            if (byte >= 0x20 && byte <= 0x3F && byte != '$') {
                // Bytes past the sixteenth are dropped, but the sequence stays open to its final
                // byte, so the rest of a long one is not typed into the reply.
                if (parameters_.size() < 16) {
                    parameters_ += static_cast<char>(byte);
                }
                return {Key::none};
            }
            state_ = State::ground;
            // A final byte, or rxvt's "$"; any other byte breaks the sequence off.
            return byte >= 0x40 && byte <= 0x7E ? csi_final(byte) : Press{Key::ignored};
        case State::linux_function:
            state_ = State::ground;
            return {Key::ignored};
        case State::ss3:
            // "ESC O 2 P" and "ESC O 1 ; 2 P" (Shift-F1): parameters, as in CSI.
            if (byte >= 0x30 && byte <= 0x3F) {
                if (parameters_.size() < 16) {
                    parameters_ += static_cast<char>(byte);
                }
                return {Key::none};
            }
            state_ = State::ground;
            // With parameters the final letter means what it means in CSI: "ESC O 1 ; 5 C" is a
            // word to the right and "ESC O 2 P" is ignored.
            if (!parameters_.empty()) {
                return csi_final(byte);
            }
            switch (byte) {
                case 'A':
                    return {Key::up};
                case 'B':
                    return {Key::down};
                case 'C':
                    return {Key::right};
                case 'D':
                    return {Key::left};
                case 'c':  // rxvt's Ctrl-Right and Ctrl-Left
                    return {Key::word_right};
                case 'd':
                    return {Key::word_left};
                case 'H':
                    return {Key::home};
                case 'F':
                    return {Key::end};
                default:
                    return {Key::ignored};
            }
        case State::mouse:
            if (--mouse_bytes_ == 0) {
                state_ = State::ground;
                return {Key::ignored};
            }
            return {Key::none};
        case State::control_string:
            if (byte == 0x07) {
                state_ = State::ground;
                return {Key::ignored};
            }
            // A terminal's answer holds no line break: one is Enter, after an Alt-P typed.
            if (byte == '\r' || byte == '\n') {
                state_ = State::ground;
                return plain(byte);
            }
            state_ = byte == kEscape ? State::control_string_escape : State::control_string;
            // Kept so that expire can hand the bytes back, an Esc among them. The 257th byte sets
            // string_long_, after which expire hands back nothing.
            if (string_.size() < kStringKept) {
                string_ += static_cast<char>(byte);
            } else {
                string_long_ = true;  // only a terminal sends so much at once
            }
            return {Key::none};
        case State::control_string_escape:
            if (byte == '\\') {
                state_ = State::ground;
                return {Key::ignored};
            }
            // An Esc that is not the string's end begins a sequence of its own.
            state_ = State::escape;
            // This goes one level deep: in the escape state feed returns without calling itself.
            return feed(byte);
    }
    return {Key::ignored};
}

Press KeyDecoder::expire(std::string* typed_after) {
    // Read before the state is reset, since open looks at state_. With nothing open the result is
    // Key::none, which leaves the reply as it is.
    const bool was_open = open();
    // typed_after is written only here; for other sequences the caller's string keeps what it
    // held.
    if (in_control_string() && typed_after != nullptr && !string_long_) {
        *typed_after = string_;
    }
    state_ = State::ground;
    return {was_open ? Key::ignored : Key::none};
}

void Editor::start() {
    reply_.clear();
    typed_.clear();
    cursor_ = 0;
    // The size is read anew for each reply because Enter may have added an entry. With the old
    // size kept, the first Up would skip the reply just entered.
    recalled_ = history_.size();
}

void Editor::recall(std::size_t entry) {
    // With two entries and "ab" typed, Up saves "ab" and shows entry 1, a second Up shows entry 0
    // and saves nothing, and two Downs reach 2 and restore "ab". The test must come before
    // recalled_ is set.
    if (recalled_ == history_.size()) {
        typed_ = reply_;
    }
    recalled_ = entry;
    // Both sources are copied, so editing a recalled entry leaves the history as it was. entry may
    // equal the history's size but not exceed it.
    reply_ = entry == history_.size() ? typed_ : history_[entry];
    cursor_ = reply_.size();
}

void Editor::insert(std::string_view characters) {
    reply_.insert(cursor_, characters);
    cursor_ += characters.size();
}

Outcome Editor::apply(Press press) {
    switch (press.key) {
        case Key::character:
            // press is this call's own copy, so the view of its byte lasts through the insertion.
            insert(std::string_view(&press.byte, 1));
            break;
        case Key::enter:
            // Only the last entry is compared: a, a, b, a is kept as a, b, a. The reply is not
            // cleared, so the caller can still read it once it is finished.
            if (!reply_.empty() && (history_.empty() || history_.back() != reply_)) {
                history_.push_back(reply_);
            }
            return Outcome::finished;
        case Key::left:
            cursor_ -= cursor_ > 0 ? 1 : 0;
            break;
        case Key::right:
            cursor_ += cursor_ < reply_.size() ? 1 : 0;
            break;
        case Key::word_left:
            // Blanks go first, so from the "t" of "one two" the cursor passes the blank and lands
            // on "o" at 0, not at the end of "one".
            while (cursor_ > 0 && is_blank(reply_[cursor_ - 1])) {
                --cursor_;
            }
            while (cursor_ > 0 && !is_blank(reply_[cursor_ - 1])) {
                --cursor_;
            }
            break;
        case Key::word_right:
            // The reverse order of word_left: from 1 in "one two" the cursor runs to 3, then over
            // the blank to 4.
            while (cursor_ < reply_.size() && !is_blank(reply_[cursor_])) {
                ++cursor_;
            }
            while (cursor_ < reply_.size() && is_blank(reply_[cursor_])) {
                ++cursor_;
            }
            break;
        case Key::home:
            cursor_ = 0;
            break;
        case Key::end:
            cursor_ = reply_.size();
            break;
        case Key::backspace:
            if (cursor_ > 0) {
                reply_.erase(--cursor_, 1);
            }
            break;
        case Key::end_of_input:
            // Only an empty reply ends the input, so the key pressed in the middle of a reply
            // cannot lose it.
            if (reply_.empty()) {
                return Outcome::ended;
            }
            [[fallthrough]];
        case Key::erase:
            if (cursor_ < reply_.size()) {
                reply_.erase(cursor_, 1);
            }
            break;
        case Key::erase_start:
            reply_.erase(0, cursor_);
            cursor_ = 0;
            break;
        case Key::erase_end:
            reply_.erase(cursor_);
            break;
        case Key::erase_word: {
            // In "one two  " with the cursor at 9, from goes back to 7 over the blanks and to 4
            // over the word; five characters go and "one " stays. Text after the cursor is kept.
            std::size_t from = cursor_;
            while (from > 0 && is_blank(reply_[from - 1])) {
                --from;
            }
            while (from > 0 && !is_blank(reply_[from - 1])) {
                --from;
            }
            reply_.erase(from, cursor_ - from);
            cursor_ = from;
            break;
        }
        case Key::up:
            // This test and the one for down keep the entry within 0 to the history's size, as
            // recall needs.
            if (recalled_ > 0) {
                recall(recalled_ - 1);
            }
            break;
        case Key::down:
            if (recalled_ < history_.size()) {
                recall(recalled_ + 1);
            }
            break;
        case Key::none:
        case Key::ignored:
            break;
    }
    return Outcome::edited;
}

std::string move(std::size_t from, std::size_t to, std::size_t start, std::size_t width) {
    std::string bytes;
    if (from == to) {
        return bytes;
    }
    // Places count from the reply's start, so start is added to find the real row and column. With
    // start 10 and width 80, going from 75 to 5 is from row 1, column 5 to row 0, column 15: one
    // up, ten right. width must not be 0.
    const std::size_t row_from = (start + from) / width;
    const std::size_t row_to = (start + to) / width;
    const std::size_t column_from = (start + from) % width;
    const std::size_t column_to = (start + to) % width;
    // Moving up or down keeps the column, which is why the step along the row can count from
    // column_from. Moving down does not scroll, so the target row must already exist.
    if (row_to < row_from) {
        bytes += "\x1b[" + std::to_string(row_from - row_to) + "A";
    } else if (row_to > row_from) {
        bytes += "\x1b[" + std::to_string(row_to - row_from) + "B";
    }
    // Along the row from where the cursor is, whatever stands before the reply on its row.
    if (column_to < column_from) {
        bytes += "\x1b[" + std::to_string(column_from - column_to) + "D";
    } else if (column_to > column_from) {
        bytes += "\x1b[" + std::to_string(column_to - column_from) + "C";
    }
    return bytes;
}

std::string shown_text(const std::string& reply, std::size_t start, std::size_t width,
                       std::size_t* cursor) {
    width = std::max<std::size_t>(width, 1);
    start %= width;
    // Without tabs each character is one place, so the cursor needs no change.
    if (reply.find('\t') == std::string::npos) {
        return reply;
    }
    std::string text;
    text.reserve(reply.size() + 8);
    std::size_t place = reply.size();
    for (std::size_t i = 0; i < reply.size(); ++i) {
        // Noted before the tab is widened, so a cursor on a tab stands on its first blank.
        if (i == *cursor) {
            place = text.size();
        }
        if (reply[i] != '\t') {
            text += reply[i];
            continue;
        }
        // With start 3 a leading tab becomes 5 blanks, up to column 8. At width 20 a tab in column
        // 17 gets 3, because the row ends before the stop at 24.
        const std::size_t column = (start + text.size()) % width;
        text.append(std::max<std::size_t>(std::min((column / 8 + 1) * 8, width) - column, 1), ' ');
    }
    *cursor = *cursor >= reply.size() ? text.size() : place;
    return text;
}

std::string draw(Shown& shown, const std::string& reply, std::size_t cursor, std::size_t start,
                 std::size_t width) {
    width = std::max<std::size_t>(width, 1);
    start %= width;
    const std::string text = shown_text(reply, start, width, &cursor);
    const auto differ =
        std::mismatch(shown.text.begin(), shown.text.end(), text.begin(), text.end());
    const auto first = static_cast<std::size_t>(differ.first - shown.text.begin());
    std::string bytes;
    // False when the texts are equal, as after an arrow key; then only the cursor moves. When one
    // text begins with the other, first is the shorter length.
    if (first < text.size() || first < shown.text.size()) {
        bytes += move(shown.cursor, first, start, width);
        bytes.append(text, first, std::string::npos);
        // Only characters just written leave the cursor in the last column's pending wrap.
        if (first < text.size() && (start + text.size()) % width == 0) {
            // Brings the cursor to where move reckons it to be: with width 80, start 10 and 70
            // characters, place 70 is row 1, column 0. It also makes that row exist for later
            // moves down.
            bytes += "\r\n";
        }
        // Comes after the writing and its line break, so only what is left of the longer old text
        // is cleared. A text at least as long has overwritten all of it.
        if (text.size() < shown.text.size()) {
            bytes += "\x1b[J";
        }
        shown.cursor = text.size();
        shown.text = text;
    }
    // The writing left the cursor at the end of the text, so an insertion in the middle needs this
    // step back.
    bytes += move(shown.cursor, cursor, start, width);
    shown.cursor = cursor;
    return bytes;
}

std::string enter(Shown& shown, const std::string& reply, std::size_t start, std::size_t width) {
    width = std::max<std::size_t>(width, 1);
    std::string bytes = draw(shown, reply, reply.size(), start, width);
    // A reply that fills its last row has already gone on to the next one.
    if (shown.text.empty() || (start % width + shown.text.size()) % width != 0) {
        bytes += '\n';
    }
    // The next reply starts with nothing shown; the old text would otherwise be compared with it.
    shown = {};
    return bytes;
}

}  // namespace console::editing
