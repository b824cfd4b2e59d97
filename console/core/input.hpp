// Where input bytes come from, and the scanf-like reads over them, a line at a time, with the
// line bookkeeping: what is pending, what a read takes and what it gives back.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/bytes.hpp"
#include "core/output.hpp"
#include "core/types.hpp"

namespace console {

// Where input bytes come from. `read` blocks until it has at least one byte, and returns 0
// at the end of input or on a failure, when it also sets `error` to the system's reason.
class Source {
  public:
    virtual ~Source() = default;
    virtual std::size_t read(char* data, std::size_t size, int& error) = 0;
    // Whether a read would return at once; when unsure, false.
    virtual bool ready() { return false; }
};

// Reads from one byte source, a line at a time. "Pending input" is what is left of the line
// last taken, its line break included; a read that needs more takes the next line, and
// `prompts` is flushed before the program could wait for it. A read that takes nothing
// stores 0, +0.0 or the empty text; what stopped it stays pending. A failing source ends
// the input as its end would, and its reason is kept.
class Input {
  public:
    Input(Source& source, Output& prompts);

    // Each read is made at once when what it takes and the byte that stops it are in the block
    // already, as they mostly are; otherwise byte by byte, refilling the block as it goes.

    // "%d"; out-of-range numbers saturate.
    bool read_integer(Integer& value) {
        char* at = next_;
        // Mostly a grade or an option: one digit, right there.
        if (end_ - at >= 2 && detail::is_digit(at[0]) && !detail::is_digit(at[1])) {
            value = at[0] - '0';
            next_ = at + 1;
            line_open_ = true;
            return true;
        }
        while (at != end_ && detail::is_space(*at)) {
            ++at;
        }
        // Otherwise at most nine digits, too few to overflow, and the byte after them.
        if (end_ - at >= 11) {
            const char sign = *at;
            at += sign == '-' || sign == '+' ? 1 : 0;
            const char* const digits = at;
            Integer magnitude = 0;
            while (at - digits < 9 && detail::is_digit(*at)) {
                magnitude = magnitude * 10 + (*at++ - '0');
            }
            if (at != digits && !detail::is_digit(*at)) {
                next_ = at;
                line_open_ = true;
                value = sign == '-' ? -magnitude : magnitude;
                return true;
            }
        }
        return read_integer_slowly(value);
    }
    bool read_real(Real& value);  // "%f"; rounded to the nearest Real

    // The texts below keep at most size - 1 bytes and a terminating zero; the rest of what the
    // read takes is thrown away. `size` must be at least 1.

    // "%s".
    bool read_word(char* text, std::size_t size) {
        char* at = next_;
        while (at != end_ && detail::is_space(*at)) {
            ++at;
        }
        char* const limit = at + std::min(size, static_cast<std::size_t>(end_ - at));
        char* const p = detail::find_blank(at, limit);
        if (p != at && p != limit) {  // a word that fits, and the blank after it
            const auto length = static_cast<std::size_t>(p - at);
            detail::copy(text, at, length)[0] = '\0';
            next_ = p;
            line_open_ = true;
            return true;
        }
        return read_word_slowly(text, size);
    }
    bool read_line(char* text, std::size_t size);  // a whole line, line break consumed
    // "%[^\n]s", line break left pending.
    bool read_rest_of_line(char* text, std::size_t size) {
        char* const line_break = detail::find_line_break(next_, end_);
        const auto length = static_cast<std::size_t>(line_break - next_);
        if (line_break != end_ && length < size) {
            detail::copy(text, next_, length)[0] = '\0';
            next_ = line_break;
            line_open_ = true;
            return length > 0;
        }
        return read_rest_of_line_slowly(text, size);
    }

    // How many bytes the reads and discards have taken from the source so far.
    std::uint64_t position() const {
        return block_position_ + static_cast<std::uint64_t>(next_ - start());
    }
    // The system's reason for a failed read of the source, or 0.
    int error() const { return error_; }

    // Throws away the rest of the current line, its line break included. Never takes a new
    // line, so it does nothing when nothing of the current line is pending.
    void discard_pending() {
        // Mostly nothing is pending, or only the line break.
        if (line_open_ && next_ != end_ && *next_ == '\n') {
            ++next_;
            line_open_ = false;
        } else if (line_open_) {
            discard_rest_of_line();
        }
    }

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
    // Room before the block for the bytes a read gives back after a refill.
    static constexpr std::size_t kHeadroom = 16;
    static constexpr std::size_t kBlock = std::size_t{1} << 18;

    bool read_integer_slowly(Integer& value);
    bool read_word_slowly(char* text, std::size_t size);
    bool read_rest_of_line_slowly(char* text, std::size_t size);
    bool read_number(Integer& value) { return read_integer(value); }
    bool read_number(Real& value) { return read_real(value); }

    char* start() { return block_.data() + kHeadroom; }
    const char* start() const { return block_.data() + kHeadroom; }
    // Makes a byte available; false at the end of input.
    bool available() { return next_ != end_ || refill(); }
    int peek();  // the next byte, or -1 at the end of input
    int get();
    bool refill();
    void discard_rest_of_line();
    // Kept out of line, so that the common discard has no registers to save.
    [[gnu::noinline]] void discard_rest_of_long_line();
    void put_back(const char* bytes, std::size_t count);
    bool skip_white_space();
    template <class Stop>
    bool read_text(char* text, std::size_t size, Stop stop);

    Source& source_;
    Output& prompts_;
    std::array<char, kHeadroom + kBlock> block_;  // only what a read took is ever read
    char* next_;  // the next byte not yet read, within the block (or its headroom)
    char* end_;
    std::uint64_t block_position_ = 0;  // bytes taken before the block's start
    bool line_open_ = false;            // some of the line last taken is still pending
    bool ended_ = false;                // the end of input was met; it stays ended
    int error_ = 0;
};

}  // namespace console
