// The line editor's pure parts: key decoding, editing and drawing.
#include "line_editor.hpp"

#include <algorithm>

namespace console::editing {
namespace {

constexpr unsigned char kEscape = 0x1B;

bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

// The number before the first ";" of CSI parameters, or -1 when there is none.
int first_number(const std::string& parameters) {
    int number = -1;
    for (const char c : parameters) {
        if (c < '0' || c > '9') {
            break;
        }
        number = std::min((number < 0 ? 0 : number) * 10 + (c - '0'), 1000);
    }
    return number;
}

}  // namespace

Press KeyDecoder::plain(unsigned char byte) const {
    if (byte == '\n' || byte == '\r') {
        return {Key::enter};
    }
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
    if (byte < 0x20) {
        return {Key::ignored};
    }
    return {Key::character, static_cast<char>(byte)};
}

// The keys of CSI sequences: arrows, Home and End with or without parameters ("ESC [ 1 ; 5 C"
// is Ctrl-Right, taken as Right), and the VT220 forms "ESC [ n ~".
Press KeyDecoder::csi_final(unsigned char final) const {
    const int number = first_number(parameters_);
    const bool plain_or_modified = number < 0 || number == 1;
    switch (final) {
        case 'A':
            return {plain_or_modified ? Key::up : Key::ignored};
        case 'B':
            return {plain_or_modified ? Key::down : Key::ignored};
        case 'C':
            return {plain_or_modified ? Key::right : Key::ignored};
        case 'D':
            return {plain_or_modified ? Key::left : Key::ignored};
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
                return {Key::none};
            }
            if (byte == kEscape) {
                return {Key::none};  // Alt-Esc, or a lone Esc typed twice
            }
            state_ = State::ground;
            return {Key::ignored};  // Alt and a key
        case State::csi:
            if (byte == '[' && parameters_.empty()) {
                state_ = State::linux_function;  // "ESC [ [ A" is the Linux console's F1
                return {Key::none};
            }
            if (byte == 'M' && parameters_.empty()) {
                state_ = State::mouse;  // an X10 mouse report: three raw bytes follow
                mouse_bytes_ = 3;
                return {Key::none};
            }
            if (byte >= 0x20 && byte <= 0x3F && byte != '$') {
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
            return {Key::none};
        case State::control_string_escape:
            if (byte == '\\') {
                state_ = State::ground;
                return {Key::ignored};
            }
            // An Esc that is not the string's end begins a sequence of its own.
            state_ = State::escape;
            return feed(byte);
    }
    return {Key::ignored};
}

Press KeyDecoder::expire() {
    const bool was_open = open();
    state_ = State::ground;
    return {was_open ? Key::ignored : Key::none};
}

void Editor::start() {
    reply_.clear();
    typed_.clear();
    cursor_ = 0;
    recalled_ = history_.size();
}

void Editor::recall(std::size_t entry) {
    if (recalled_ == history_.size()) {
        typed_ = reply_;
    }
    recalled_ = entry;
    reply_ = entry == history_.size() ? typed_ : history_[entry];
    cursor_ = reply_.size();
}

Outcome Editor::apply(Press press) {
    switch (press.key) {
        case Key::character:
            reply_.insert(cursor_++, 1, press.byte);
            break;
        case Key::enter:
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
    const std::size_t row_from = (start + from) / width;
    const std::size_t row_to = (start + to) / width;
    const std::size_t column_to = (start + to) % width;
    if (row_to < row_from) {
        bytes += "\x1b[" + std::to_string(row_from - row_to) + "A";
    } else if (row_to > row_from) {
        bytes += "\x1b[" + std::to_string(row_to - row_from) + "B";
    }
    bytes += '\r';
    if (column_to > 0) {
        bytes += "\x1b[" + std::to_string(column_to) + "C";
    }
    return bytes;
}

std::string draw(Shown& shown, const std::string& reply, std::size_t cursor, std::size_t start,
                 std::size_t width) {
    width = std::max<std::size_t>(width, 1);
    start %= width;
    const auto differ =
        std::mismatch(shown.text.begin(), shown.text.end(), reply.begin(), reply.end());
    const auto first = static_cast<std::size_t>(differ.first - shown.text.begin());
    std::string bytes;
    if (first < reply.size() || first < shown.text.size()) {
        bytes += move(shown.cursor, first, start, width);
        bytes.append(reply, first, std::string::npos);
        std::replace(bytes.end() - static_cast<std::ptrdiff_t>(reply.size() - first), bytes.end(),
                     '\t', ' ');
        // Only characters just written leave the cursor in the last column's pending wrap.
        if (first < reply.size() && (start + reply.size()) % width == 0) {
            bytes += "\r\n";
        }
        if (reply.size() < shown.text.size()) {
            bytes += "\x1b[J";
        }
        shown.cursor = reply.size();
        shown.text = reply;
    }
    bytes += move(shown.cursor, cursor, start, width);
    shown.cursor = cursor;
    return bytes;
}

std::string enter(Shown& shown, const std::string& reply, std::size_t start, std::size_t width) {
    width = std::max<std::size_t>(width, 1);
    const std::size_t end = reply.size();
    std::string bytes = draw(shown, reply, end, start, width);
    // A reply that fills its last row has already gone on to the next one.
    if (end == 0 || (start % width + end) % width != 0) {
        bytes += '\n';
    }
    shown = {};
    return bytes;
}

}  // namespace console::editing
