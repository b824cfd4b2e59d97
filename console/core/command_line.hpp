// A Windows command line split into its arguments as the C runtime splits it: blanks between
// arguments, quotes around blanks, backslashes escaping a quote only.
#pragma once

#include <cstddef>

namespace console::command_line {

// One argument's characters, one at a time, from where it starts.
template <class Char>
class ArgumentReader {
  public:
    explicit ArgumentReader(const Char* start) : at_(start) {}

    // The argument's next character; false once it has ended.
    bool next(Char& character) {
        for (;;) {
            if (backslashes_ > 0) {
                --backslashes_;
                character = Char('\\');
                return true;
            }
            if (held_) {
                held_ = false;
                character = held_character_;
                return true;
            }
            if (ended_) {
                return false;
            }
            while (*at_ == Char('\\')) {
                ++at_;
                ++backslashes_;
            }
            bool copied = true;
            if (*at_ == Char('"')) {
                if (backslashes_ % 2 == 0) {
                    if (quoted_ && at_[1] == Char('"')) {
                        ++at_;  // a doubled quote inside quotes is one quote
                    } else {
                        copied = false;
                        quoted_ = !quoted_;
                    }
                }
                backslashes_ /= 2;
            }
            if (*at_ == Char('\0') || (!quoted_ && is_blank(*at_))) {
                ended_ = true;
                continue;
            }
            if (copied) {
                held_ = true;
                held_character_ = *at_;
            }
            ++at_;
        }
    }

    // Where the reading stands: once the argument has ended, just after it.
    const Char* at() const { return at_; }

    static bool is_blank(Char c) { return c == Char(' ') || c == Char('\t'); }

  private:
    const Char* at_;
    std::size_t backslashes_ = 0;
    bool quoted_ = false;
    bool held_ = false;
    Char held_character_{};
    bool ended_ = false;
};

// Where argument `index` (1 the first after the program's name) starts in `line`, or nullptr
// when the line has fewer arguments.
template <class Char>
const Char* argument(const Char* line, int index) {
    const Char* at = line;
    // The program's name: up to the next quote if it starts with one, else up to a blank.
    if (*at == Char('"')) {
        for (++at; *at != Char('\0') && *at != Char('"'); ++at) {
        }
        if (*at == Char('"')) {
            ++at;
        }
    } else {
        for (; *at != Char('\0') && !ArgumentReader<Char>::is_blank(*at); ++at) {
        }
    }
    for (int count = 1;; ++count) {
        while (ArgumentReader<Char>::is_blank(*at)) {
            ++at;
        }
        if (*at == Char('\0') || index < 1) {
            return nullptr;
        }
        if (count == index) {
            return at;
        }
        ArgumentReader<Char> skipped(at);
        for (Char c{}; skipped.next(c);) {
        }
        at = skipped.at();
    }
}

}  // namespace console::command_line
