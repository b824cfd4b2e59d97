// Console reading and printing shared by the six programs: line-at-a-time scanf-like reads
// over any stream buffer, and printf-like formatting with "%d", "%f" and "%s".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace console {

using Integer = std::int32_t;
using Real = float;

// Reads from one input stream buffer, a line at a time. "Pending input" is what is left of
// the line last taken, its line break included; a read that needs more takes the next line,
// and everything written to `prompts` is flushed before the program could wait for it.
// A read that takes nothing stores 0, +0.0 or the empty text; what stopped it stays pending.
class Input {
  public:
    Input(std::streambuf& source, std::ostream& prompts);

    bool read_integer(Integer& value);  // "%d"; out-of-range numbers saturate
    bool read_real(Real& value);        // "%f"; rounded to the nearest Real

    // The texts below keep at most size - 1 bytes and a terminating zero; the rest of what the
    // read takes is thrown away. `size` must be at least 1.
    bool read_word(char* text, std::size_t size);          // "%s"
    bool read_line(char* text, std::size_t size);          // a whole line, line break consumed
    bool read_rest_of_line(char* text, std::size_t size);  // "%[^\n]s", line break left pending

    // How many bytes the reads and discards have taken from the source so far.
    std::uint64_t position() const { return position_; }

    // Throws away the rest of the current line, its line break included. Never takes a new
    // line, so it does nothing when nothing of the current line is pending.
    void discard_pending();

    // A format of several number reads, such as "%d %d %d" or "%f %d": once one read takes
    // nothing, the later ones are not made and their targets get 0. Returns the count stored.
    template <class... Numbers>
    int scan(Numbers&... targets) {
        int stored = 0;
        bool going = true;
        auto one = [&](auto& target) {
            going = going && read_number(target);
            if (going) {
                ++stored;
            } else {
                target = {};
            }
        };
        (one(targets), ...);
        return stored;
    }

  private:
    bool read_number(Integer& value) { return read_integer(value); }
    bool read_number(Real& value) { return read_real(value); }

    int peek();
    int get();
    bool refill();
    void put_back(char c);
    bool skip_white_space();
    template <class Stop>
    bool read_text(char* text, std::size_t size, Stop stop);

    std::streambuf& source_;
    std::ostream& prompts_;
    std::vector<char> block_;  // bytes taken from the source and not yet read
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    std::array<char, 16> back_{};  // bytes given back by a read that took nothing
    std::size_t backed_ = 0;
    std::uint64_t position_ = 0;
    bool line_open_ = false;  // some of the line last taken is still pending
    bool ended_ = false;      // the end of input was met; it stays ended
};

// The process's own console: standard input, with standard output as the prompts' stream.
Input& standard_input();
void write_standard_output(std::string_view text);

// Rounds a double to the nearest Real; beyond the Real range that is an infinity.
Real to_real(double value);

std::string decimal(Integer value);  // "%d"
std::string fixed(Real value);       // "%f": six decimals of the stored Real, "inf", "nan"

namespace detail {
std::string substitute(std::string_view format, const std::string* values, std::size_t count);
inline std::string text_of(Integer value) {
    return decimal(value);
}
inline std::string text_of(Real value) {
    return fixed(value);
}
inline std::string text_of(const char* value) {
    return value;
}
}  // namespace detail

// Fills the placeholders of `format` ("%d", "%f", "%s") in order with the arguments, each
// formatted by its type: Integer, Real or zero-terminated text.
template <class... Args>
std::string format(std::string_view pattern, const Args&... args) {
    const std::array<std::string, sizeof...(Args)> values{detail::text_of(args)...};
    return detail::substitute(pattern, values.data(), values.size());
}

// Prints on standard output, like printf.
template <class... Args>
void print(std::string_view pattern, const Args&... args) {
    write_standard_output(format(pattern, args...));
}

// The standard-input forms of the reads, for the programs.
template <class... Numbers>
int scan(Numbers&... targets) {
    return standard_input().scan(targets...);
}
template <std::size_t N>
bool read_word(char (&text)[N]) {
    return standard_input().read_word(text, N);
}
template <std::size_t N>
bool read_line(char (&text)[N]) {
    return standard_input().read_line(text, N);
}
template <std::size_t N>
bool read_rest_of_line(char (&text)[N]) {
    return standard_input().read_rest_of_line(text, N);
}
inline void discard_pending() {
    standard_input().discard_pending();
}

}  // namespace console
