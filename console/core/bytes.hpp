// The byte finders and the short copy that the reads and the prints are made of: blanks,
// digits, line breaks and a given byte, found a word at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace console {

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

}  // namespace console
