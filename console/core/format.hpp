// The printf-like formatting: "%d", "%f" and "%s" filled in order into an Output's buffer, from
// a pattern read at run time or one split at its placeholders when the program is compiled.
#pragma once

#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/bytes.hpp"
#include "core/output.hpp"
#include "core/types.hpp"

namespace console {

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

// An argument's value; a text in an array of its own is measured within the array: one of at
// most sixteen bytes (a card number) inline, a larger one (a name, a message) by the C
// library, which looks at many bytes at once.
template <class Arg>
inline auto argument(const Arg& arg) {
    if constexpr (std::is_array_v<Arg> && std::extent_v<Arg> <= 16) {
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
// A text with no values, such as a prompt, is copied whole: inlined, a literal's size is a
// constant where it is copied.
[[gnu::always_inline]] inline void print_values(Output& out, std::string_view text) {
    if (char* const p = out.room(text.size())) {
        out.done(copy(p, text.data(), text.size()));
    } else {
        out.write(text.data(), text.size());
    }
}

}  // namespace detail

namespace detail {

// A Pattern whose placeholders are not as many as its type says. Not a constant expression, so
// that a constexpr Pattern with them does not compile; reached at run time, it ends the program
// with a line on standard error that says so.
[[noreturn, gnu::cold]] void wrong_placeholders(std::size_t expected, std::string_view pattern);

}  // namespace detail

// A pattern of N placeholders split at them once: printing it copies its pieces, of sizes known
// when the program is compiled, between the values. Made constexpr, as every Pattern of the
// programs is, one with another number of placeholders does not compile; made at run time, it
// ends the program (see wrong_placeholders).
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
                    detail::wrong_placeholders(N, text);
                }
                pieces[found++] = {start, i - start};
                start = i + 2;
                ++i;
            }
        }
        if (found != N) {
            detail::wrong_placeholders(N, text);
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
[[gnu::always_inline]] inline void print_to(Output& out, std::string_view text) {
    detail::print_values(out, text);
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

}  // namespace console
