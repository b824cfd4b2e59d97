// Console reading and printing shared by the six programs: line-at-a-time scanf-like reads
// over any byte source, and printf-like formatting with "%d", "%f" and "%s" into one buffer.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace console {

using Integer = std::int32_t;
using Real = float;

// Memory for `count` objects of a plain type, left uninitialised, or null where it can't be had.
// Unlike `new (std::nothrow)`, which makes an exception inside and ends the program where even
// that takes more memory than there is, it asks for nothing else.
template <class T>
struct Freed {
    void operator()(T* p) const { std::free(p); }
};
template <class T>
using Block = std::unique_ptr<T[], Freed<T>>;
template <class T>
Block<T> allocate(std::size_t count) {
    static_assert(std::is_trivial_v<T>, "left uninitialised");
    if (count > SIZE_MAX / sizeof(T)) {
        return nullptr;
    }
    return Block<T>(static_cast<T*>(std::malloc(count * sizeof(T))));
}

// Where input bytes come from. `read` blocks until it has at least one byte, and returns 0
// at the end of input or on a failure, when it also sets `error` to the system's reason.
class Source {
  public:
    virtual ~Source() = default;
    virtual std::size_t read(char* data, std::size_t size, int& error) = 0;
    // Whether a read would return at once; when unsure, false.
    virtual bool ready() { return false; }
};

// Where output bytes go. `write` puts all of them or fails, setting `error`.
class Sink {
  public:
    virtual ~Sink() = default;
    virtual bool write(const char* data, std::size_t size, int& error) = 0;
    // Whether the sink can write behind the program, asked at each full buffer until it says
    // yes: `write_behind` starts writing bytes that stay untouched until `settle`, which waits
    // for them and tells whether they failed.
    virtual bool behind() { return false; }
    virtual void write_behind(const char*, std::size_t) {}
    virtual bool settle(int&) { return true; }
};

// Output gathered in one buffer and handed to its sink when the buffer is full or when it is
// flushed. A sink that writes behind the program takes a full buffer while the output goes
// on in a second one; a flush writes at once, after what was handed before. After a failed
// write, the reason is kept and later output is dropped.
class Output {
  public:
    // A console's output (`at_console`) follows the column where it leaves off; a file's
    // need not.
    // The capacity kInline takes no memory: kSmall bytes inside the Output, as where the
    // memory for a buffer of the capacity asked for can't be had.
    explicit Output(Sink& sink, bool at_console = false,
                    std::size_t capacity = std::size_t{1} << 18);
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    // Room for at least `size` more bytes at the returned place, or null where the buffer can
    // never hold that many; `done` says where the bytes written there end.
    char* room(std::size_t size) {
        if (static_cast<std::size_t>(end_ - put_) < size) {
            return make_room(size);
        }
        return put_;
    }
    // Copies the bytes in, however many there are.
    void write(const char* data, std::size_t size);
    void done(char* end) {
        put_ = end;
        if (put_ >= full_) {
            hand_off();
        }
    }
    void flush();
    int error() const { return error_; }
    // The column where the output handed to the sink left off: 0 after a line break or a
    // carriage return, a tab to the next multiple of 8, every other byte one. Only followed
    // at a console.
    std::size_t column() const { return column_; }
    // The bytes of that last line, when it is no longer than kLastLine and holds no tab.
    std::string_view last_line() const {
        return last_line_size_ == column_ ? std::string_view(last_line_.data(), last_line_size_)
                                          : std::string_view();
    }
    // The output handed so far has left the cursor at the start of a line, whatever its bytes
    // (a line editor's moves and clears, which take no column).
    void at_line_start() {
        column_ = 0;
        last_line_size_ = 0;
    }
    static constexpr std::size_t kLastLine = 1024;
    static constexpr std::size_t kSmall = 4096;
    static constexpr std::size_t kInline = 0;
    static constexpr std::size_t kSlack = 256;  // past the capacity, for the piece that fills it

  private:
    void hand_off();
    void pass(bool behind);
    void settle();
    void use(Block<char> buffer, std::size_t size);
    void use_small();
    char* make_room(std::size_t size);
    void follow_column(const char* data, std::size_t size);

    Sink& sink_;
    std::size_t capacity_;
    Block<char> owned_;  // the buffer in use, unless it is `small_`
    char* buffer_;       // left uninitialised: no page is touched before it is used
    std::size_t size_;
    char* put_;
    char* full_;  // from here on the buffer is written out
    char* end_;
    Block<char> spare_;  // the buffer the sink may still be writing
    std::size_t spare_size_ = 0;
    bool writing_ = false;  // whether it is
    int error_ = 0;
    bool at_console_;
    std::size_t column_ = 0;
    std::array<char, kLastLine> last_line_;
    std::size_t last_line_size_ = 0;
    // The buffer of a small output, and of any output where memory for a larger one is short.
    std::array<char, kSmall + kSlack> small_;
};

namespace detail {

// ' ', or one of '\t', '\n', '\v', '\f' and '\r', which follow each other.
inline bool is_space(int c) {
    return c == ' ' || static_cast<unsigned>(c - '\t') <= '\r' - '\t';
}
inline bool is_digit(int c) {
    return static_cast<unsigned>(c - '0') <= 9;
}

constexpr std::uint64_t kOnes = 0x0101010101010101;
constexpr std::uint64_t kHighs = 0x8080808080808080;

// The high bit of each zero byte of `word`: exact for the lowest one, the first in memory;
// bits above it may be wrong.
inline std::uint64_t zero_bytes(std::uint64_t word) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the first byte is the lowest");
    return (word - kOnes) & ~word & kHighs;
}

// The first `byte` in [p, end), or end: for the runs between line breaks, where the C
// runtime's memchr may go a byte at a time (Windows'). Sixteen bytes at a time where the
// processor has SSE2 (every x86-64), eight otherwise.
inline const char* find_byte(const char* p, const char* end, char byte) {
#ifdef __SSE2__
    const __m128i all16 = _mm_set1_epi8(byte);
    for (; end - p >= 16; p += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(block, all16))) {
            return p + __builtin_ctz(static_cast<unsigned>(found));
        }
    }
#endif
    const std::uint64_t all = kOnes * static_cast<unsigned char>(byte);
    for (; end - p >= 8; p += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        if (const std::uint64_t zeros = zero_bytes(word ^ all)) {
            return p + __builtin_ctzll(zeros) / 8;
        }
    }
    while (p != end && *p != byte) {
        ++p;
    }
    return p;
}

// The first line break in [p, end), or end. The rest of a line is mostly a few bytes, which
// are looked at eight at a time; a long one is left to memchr.
inline char* find_line_break(char* p, char* end) {
    for (int words = 0; words < 4 && end - p >= 8; ++words, p += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        if (const std::uint64_t zeros = zero_bytes(word ^ (kOnes * '\n'))) {
            return p + __builtin_ctzll(zeros) / 8;
        }
    }
    if (end - p < 8) {
        while (p != end && *p != '\n') {
            ++p;
        }
        return p;
    }
    auto* found = static_cast<char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    return found ? found : end;
}

// The first blank (see is_space) in [p, end), or end. Eight bytes at a time, each word's bytes
// below '!' found at once: the lowest is exact, and one that is no blank (a control
// character) is passed by.
inline char* find_blank(char* p, char* end) {
    while (end - p >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, 8);
        const std::uint64_t low = (word - kOnes * '!') & ~word & kHighs;
        if (low == 0) {
            p += 8;
            continue;
        }
        p += __builtin_ctzll(low) / 8;
        if (is_space(*p)) {
            return p;
        }
        ++p;
    }
    while (p != end && !is_space(*p)) {
        ++p;
    }
    return p;
}

// Copies bytes; the few bytes of a prompt's or a pattern's piece without the cost of a call,
// as two copies of a fixed size that may overlap.
[[gnu::always_inline]] inline char* copy(char* p, const char* from, std::size_t size) {
    if (size > 16) {
        std::memcpy(p, from, size);
    } else if (size >= 8) {
        std::memcpy(p, from, 8);
        std::memcpy(p + size - 8, from + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(p, from, 4);
        std::memcpy(p + size - 4, from + size - 4, 4);
    } else if (size > 0) {
        p[0] = from[0];
        p[size / 2] = from[size / 2];
        p[size - 1] = from[size - 1];
    }
    return p + size;
}

}  // namespace detail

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

namespace detail {

// The values as a placeholder prints them, with the most bytes that each can take: "%d",
// "%f" (six decimals of the stored Real, "inf", "nan") and "%s" (a text, measured once).
inline Integer value_of(Integer value) {
    return value;
}
inline Real value_of(Real value) {
    return value;
}
inline std::string_view value_of(const char* text) {
    return text;
}
// The length of the text in an array of N bytes: the bytes up to its first zero, looked at in
// order, with no count to keep (an unrolled loop), and no byte after it read.
template <std::size_t... I>
[[gnu::always_inline]] inline std::size_t length_within(const char* text,
                                                        std::index_sequence<I...>) {
    std::size_t size = sizeof...(I);
    (void)((text[I] == '\0' ? (size = I, true) : false) || ...);
    return size;
}

// An argument's value; a text in an array of its own is measured within the array: a small
// one (a record's field) inline, a larger one (a message) by the C library.
template <class Arg>
inline auto argument(const Arg& arg) {
    if constexpr (std::is_array_v<Arg> && std::extent_v<Arg> <= 64) {
        return std::string_view(arg,
                                length_within(arg, std::make_index_sequence<std::extent_v<Arg>>()));
    } else if constexpr (std::is_array_v<Arg>) {
        return std::string_view(arg, strnlen(arg, std::extent_v<Arg>));
    } else {
        return value_of(arg);
    }
}
inline std::size_t most(Integer) {
    return 11;
}
inline std::size_t most(Real) {
    return 48;  // the largest Real has 39 digits before the point
}
inline std::size_t most(std::string_view text) {
    return text.size();
}
[[gnu::always_inline]] inline char* put(char* p, Integer value) {
    if (value >= 0 && value < 10) {  // the common grade, count and option
        *p = static_cast<char>('0' + value);
        return p + 1;
    }
    if (value >= 10 && value < 100) {  // a grade of two digits: no division loop
        p[0] = static_cast<char>('0' + value / 10);
        p[1] = static_cast<char>('0' + value % 10);
        return p + 2;
    }
    return std::to_chars(p, p + 11, value).ptr;
}
char* put(char* p, Real value);
[[gnu::always_inline]] inline char* put(char* p, std::string_view text) {
    return copy(p, text.data(), text.size());
}

// Whether "%" and `c` are a placeholder: "%d", "%f" or "%s".
constexpr bool is_conversion(char c) {
    return c == 'd' || c == 'f' || c == 's';
}

// The next placeholder in [at, end), or end.
inline const char* next_placeholder(const char* at, const char* end) {
    for (; end - at >= 2; ++at) {
        if (at[0] == '%' && is_conversion(at[1])) {
            return at;
        }
    }
    return end;
}

// Copies the pattern from `at` to `p` up to its next placeholder, and leaves `at` past it;
// false when the pattern ends first.
inline bool up_to_placeholder(char*& p, const char*& at, const char* end) {
    while (at != end) {
        const char c = *at++;
        if (c == '%' && at != end && is_conversion(*at)) {
            ++at;
            return true;
        }
        *p++ = c;
    }
    return false;
}

// Writes `pattern` at `p` with its placeholders filled in order with the values, and returns
// the end; there must be room for pattern.size() plus most() of each value.
template <class... Values>
char* fill(char* p, std::string_view pattern, const Values&... values) {
    const char* at = pattern.data();
    const char* const end = at + pattern.size();
    bool more = true;
    [[maybe_unused]] auto one = [&](const auto& value) {
        more = more && up_to_placeholder(p, at, end);
        if (more) {
            p = put(p, value);
        }
    };
    (one(values), ...);
    return copy(p, at, static_cast<std::size_t>(end - at));
}

template <class Value>
void write_value(Output& out, const Value& value) {
    if constexpr (std::is_same_v<Value, std::string_view>) {
        out.write(value.data(), value.size());
    } else {
        char text[48];
        out.write(text, static_cast<std::size_t>(put(text, value) - text));
    }
}

// A print longer than the whole buffer, put in piece by piece, as `fill` puts it.
template <class... Values>
[[gnu::cold, gnu::noinline]] void print_in_pieces(Output& out, std::string_view pattern,
                                                  const Values&... values) {
    const char* at = pattern.data();
    const char* const end = at + pattern.size();
    bool more = true;
    [[maybe_unused]] auto one = [&](const auto& value) {
        const char* const placeholder = more ? next_placeholder(at, end) : end;
        more = placeholder != end;
        out.write(at, static_cast<std::size_t>(placeholder - at));
        at = placeholder;
        if (more) {
            write_value(out, value);
            at += 2;
        }
    };
    (one(values), ...);
    out.write(at, static_cast<std::size_t>(end - at));
}

template <class... Values>
inline void print_values(Output& out, std::string_view pattern, const Values&... values) {
    const std::size_t most = pattern.size() + (std::size_t{0} + ... + detail::most(values));
    if (char* const p = out.room(most)) {
        out.done(fill(p, pattern, values...));
    } else {
        print_in_pieces(out, pattern, values...);
    }
}

}  // namespace detail

// A pattern of N placeholders split at them once, when the program is compiled: printing it
// copies its pieces, of sizes known then, between the values. A pattern with another number of
// placeholders does not compile.
template <std::size_t N>
struct Pattern {
    struct Piece {
        std::size_t at = 0;
        std::size_t size = 0;
    };
    constexpr explicit Pattern(std::string_view pattern) : text(pattern) {
        std::size_t found = 0;
        std::size_t start = 0;
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            const char next = text[i + 1];
            if (text[i] == '%' && detail::is_conversion(next)) {
                if (found == N) {
                    throw "the pattern has more placeholders than its type says";
                }
                pieces[found++] = {start, i - start};
                start = i + 2;
                ++i;
            }
        }
        if (found != N) {
            throw "the pattern has fewer placeholders than its type says";
        }
        pieces[N] = {start, text.size() - start};
    }
    std::string_view text;
    std::array<Piece, N + 1> pieces{};
};

namespace detail {

// Always inlined, down to the copies and the numbers, so that the pieces' sizes are constants
// where they are copied: a compiler left to itself makes calls of some, twice the
// instructions.
template <std::size_t N, std::size_t... I, class... Values>
[[gnu::always_inline]] inline char* fill(char* p, const Pattern<N>& pattern,
                                         std::index_sequence<I...>, const Values&... values) {
    const char* const text = pattern.text.data();
    ((p = put(copy(p, text + pattern.pieces[I].at, pattern.pieces[I].size), values)), ...);
    return copy(p, text + pattern.pieces[N].at, pattern.pieces[N].size);
}

template <std::size_t N, class... Values>
[[gnu::always_inline]] inline void print_values(Output& out, const Pattern<N>& pattern,
                                                const Values&... values) {
    static_assert(sizeof...(Values) == N, "one value for each placeholder");
    const std::size_t most = pattern.text.size() + (std::size_t{0} + ... + detail::most(values));
    if (char* const p = out.room(most)) {
        out.done(fill(p, pattern, std::make_index_sequence<N>(), values...));
    } else {
        print_in_pieces(out, pattern.text, values...);
    }
}

}  // namespace detail

template <std::size_t N, class... Args>
[[gnu::always_inline]] inline void print_to(Output& out, const Pattern<N>& pattern,
                                            const Args&... args) {
    detail::print_values(out, pattern, detail::argument(args)...);
}

// Prints `pattern` into `out` with its placeholders ("%d", "%f", "%s") filled in order with
// the arguments, each formatted by its type: Integer, Real or zero-terminated text.
template <class... Args>
inline void print_to(Output& out, std::string_view pattern, const Args&... args) {
    detail::print_values(out, pattern, detail::argument(args)...);
}

// The same, as a text of its own.
template <class... Args>
std::string format(std::string_view pattern, const Args&... args) {
    std::string text;
    auto fill = [&](const auto&... values) {
        text.resize(pattern.size() + (std::size_t{0} + ... + detail::most(values)));
        text.resize(
            static_cast<std::size_t>(detail::fill(text.data(), pattern, values...) - text.data()));
    };
    fill(detail::argument(args)...);
    return text;
}

std::string decimal(Integer value);  // "%d"
std::string fixed(Real value);       // "%f"

// Rounds a double to the nearest Real; beyond the Real range that is an infinity.
Real to_real(double value);

// The process's own console: standard input, read through the console's encoding, and
// standard output as its prompts' stream.
namespace detail {
extern Output standard_output;
extern Input standard_input;
}  // namespace detail

inline Input& standard_input() {
    return detail::standard_input;
}
inline Output& standard_output() {
    return detail::standard_output;
}

// Prints on standard output, like printf.
template <class... Args>
inline void print(std::string_view pattern, const Args&... args) {
    print_to(detail::standard_output, pattern, args...);
}
template <std::size_t N, class... Args>
[[gnu::always_inline]] inline void print(const Pattern<N>& pattern, const Args&... args) {
    print_to(detail::standard_output, pattern, args...);
}

// Makes everything printed so far visible.
inline void flush() {
    detail::standard_output.flush();
}

namespace detail {
Sink& standard_error();
}  // namespace detail

// One line on standard error, "<program>: " and `pattern` printed with `args`, after everything
// printed so far. It takes no memory, so that it can tell that memory ran short; kept out of
// line, as a failure's path, so that it costs the dialogue's prints nothing.
template <class... Args>
[[gnu::cold, gnu::noinline]] void complain(const char* program, std::string_view pattern,
                                           const Args&... args) {
    detail::standard_output.flush();
    Output line(detail::standard_error(), false, Output::kInline);
    print_to(line, "%s: ", program);
    print_to(line, pattern, args...);
    print_to(line, "\n");
    line.flush();
}
// The same with the system's reason: "<program>: <what>: <reason>".
void report(const char* program, const char* what, int reason);

// Tells the system that the large block at `data` is about to be filled from its start to its
// end, so that it may map it in large pages: far fewer page faults for a large array.
void will_fill(void* data, std::size_t size);

// What became of a stored file: `reason` is 0, or the system's reason for a failure. Where
// `unconfirmed`, the file holds the new bytes but the disk did not confirm the change;
// otherwise a failure left it as it was.
struct Stored {
    int reason = 0;
    bool unconfirmed = false;
};

// Stores the file `name` with the bytes that `fill` prints, whole or not at all: a failure to
// create, write or close it leaves an earlier file as it was. Everything printed before is on
// the screen first.
Stored store(const char* name, const std::function<void(Output&)>& fill);

// Ends the program's use of the console: flushes standard output and reports a failed
// read of standard input or write of standard output, one line each. Returns the exit
// status: `status`, or 1 after such a failure.
int finish(const char* program, int status);

// A program's command line. With no argument there is nothing to do: -1. "--help" (and "/?"
// on Windows) prints the usage, "--version" the version, each alone and with status 0; any
// other argument gives one line on standard error and status 2. Nothing is read either way
// (but for the key that a window of its own waits for at its end, as on every path).
// `summary` says in a line what the program does.
int options(int argc, char** argv, const char* program, const char* summary);

// The standard-input forms of the reads, for the programs.
template <class... Numbers>
int scan(Numbers&... targets) {
    return detail::standard_input.scan(targets...);
}
template <std::size_t N>
bool read_word(char (&text)[N]) {
    return detail::standard_input.read_word(text, N);
}
template <std::size_t N>
bool read_line(char (&text)[N]) {
    return detail::standard_input.read_line(text, N);
}
template <std::size_t N>
bool read_rest_of_line(char (&text)[N]) {
    return detail::standard_input.read_rest_of_line(text, N);
}
inline void discard_pending() {
    detail::standard_input.discard_pending();
}

}  // namespace console
