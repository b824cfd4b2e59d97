// The line editor's key decoder: the bytes a terminal sends, made keys.
#include <algorithm>

#include "editing/line_editor.hpp"

namespace console::editing {
namespace {

constexpr unsigned char kEscape = 0x1B;

// The modifier after the first ";" of CSI parameters ("1;5" is Ctrl), or 1 for none.
int modifier(const std::string& parameters) {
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
    int number = -1;
    for (const char c : parameters) {
        if (c < '0' || c > '9') {
            break;
        }
        number = std::min((number < 0 ? 0 : number) * 10 + (c - '0'), 100000);
    }
    return number;
}

// The two numbers of "row ; column", each from 1, or false where the parameters are not that.
bool two_numbers(const std::string& parameters, int& first, int& second) {
    const std::size_t semicolon = parameters.find(';');
    if (semicolon == std::string::npos || semicolon == 0 || semicolon + 1 == parameters.size() ||
        parameters.find_first_not_of("0123456789;") != std::string::npos ||
        parameters.find(';', semicolon + 1) != std::string::npos) {
        return false;
    }
    first = first_number(parameters);
    second = first_number(parameters.substr(semicolon + 1));
    return first > 0 && second > 0;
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
// is Ctrl-Right, a word; other modifiers leave the key as it is), and the VT220 forms
// "ESC [ n ~".
Press KeyDecoder::csi_final(unsigned char final) const {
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
            if (Press report{Key::position};
                byte == 'R' && two_numbers(parameters_, report.row, report.column)) {
                return report;  // which Shift-F3 and Ctrl-F3 look like: no key here
            }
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
                if (string_long_) {
                    state_ = State::ground;
                    return plain(byte);
                }
                return typed_keys(byte);
            }
            state_ = byte == kEscape ? State::control_string_escape : State::control_string;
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
            if (string_long_) {
                state_ = State::escape;
                return feed(byte);
            }
            return typed_keys(byte);
    }
    return {Key::ignored};
}

// The bytes gathered since the Alt-key, and the one that showed they were typed, handed back.
// (A string too long to keep whole is a terminal's, and only its ending is fed again.)
Press KeyDecoder::typed_keys(unsigned char ending) {
    state_ = State::ground;
    typed_ = string_;
    typed_ += static_cast<char>(ending);
    return {Key::ignored};
}

bool KeyDecoder::take_typed(std::string& typed) {
    if (typed_.empty()) {
        return false;
    }
    typed.swap(typed_);
    typed_.clear();
    return true;
}

Press KeyDecoder::expire(std::string* typed_after) {
    const bool was_open = open();
    if (in_control_string() && typed_after != nullptr && !string_long_) {
        *typed_after = string_;
    }
    state_ = State::ground;
    return {was_open ? Key::ignored : Key::none};
}

}  // namespace console::editing
