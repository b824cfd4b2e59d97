// The Windows-1252 table and the UTF-8 conversions at a terminal.
#include "core/encoding.hpp"

#include <algorithm>

namespace console::encoding {
namespace {

constexpr char32_t kNone = 0xFFFD;

// The characters of the bytes 0x80 to 0x9F; every other byte is the character of its value.
constexpr char32_t kHigh[32] = {0x20AC, kNone,  0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, kNone,  0x017D, kNone,
                                kNone,  0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, kNone,  0x017E, 0x0178};

}  // namespace

char32_t unicode(unsigned char byte) {
    return byte >= 0x80 && byte < 0xA0 ? kHigh[byte - 0x80] : char32_t{byte};
}

char windows_1252(char32_t character) {
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF)) {
        return static_cast<char>(character);
    }
    const auto* found = std::find(std::begin(kHigh), std::end(kHigh), character);
    if (character != kNone && found != std::end(kHigh)) {
        return static_cast<char>(0x80 + (found - std::begin(kHigh)));
    }
    return '?';
}

std::size_t Utf8Decoder::convert(const char* in, std::size_t size, char* out) {
    std::size_t made = 0;
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(in[i]);
        if (missing_ == 0) {
            start(byte, out, made);
        } else if (byte >= lowest_ && byte <= highest_) {
            character_ = (character_ << 6) | (byte & 0x3Fu);
            lowest_ = 0x80;
            highest_ = 0xBF;
            if (--missing_ == 0) {
                out[made++] = windows_1252(character_);
            }
        } else {
            missing_ = 0;
            out[made++] = '?';
            start(byte, out, made);
        }
    }
    return made;
}

// A byte where a character begins. A lead byte opens a sequence, with the range of the byte
// after it that keeps the sequence the shortest form of a character no greater than U+10FFFF
// and no surrogate.
void Utf8Decoder::start(unsigned char byte, char* out, std::size_t& made) {
    lowest_ = 0x80;
    highest_ = 0xBF;
    if (byte < 0x80) {
        out[made++] = static_cast<char>(byte);
    } else if (byte >= 0xC2 && byte <= 0xDF) {
        missing_ = 1;
        character_ = byte & 0x1Fu;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        missing_ = 2;
        character_ = byte & 0x0Fu;
        lowest_ = byte == 0xE0 ? 0xA0 : 0x80;
        highest_ = byte == 0xED ? 0x9F : 0xBF;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        missing_ = 3;
        character_ = byte & 0x07u;
        lowest_ = byte == 0xF0 ? 0x90 : 0x80;
        highest_ = byte == 0xF4 ? 0x8F : 0xBF;
    } else {
        out[made++] = '?';
    }
}

std::size_t Utf8Decoder::end(char* out) {
    if (missing_ == 0) {
        return 0;
    }
    missing_ = 0;
    out[0] = '?';
    return 1;
}

// Converted a piece at a time into a buffer of its own, so that no write takes memory.
bool Utf8Sink::write(const char* data, std::size_t size, int& error) {
    constexpr std::size_t kPiece = sizeof converted_ / 3;  // a byte takes at most three
    while (size > 0) {
        const std::size_t part = std::min(size, kPiece);
        char* out = converted_;
        for (std::size_t i = 0; i < part; ++i) {
            const char32_t c = unicode(static_cast<unsigned char>(data[i]));
            if (c < 0x80) {
                *out++ = static_cast<char>(c);
            } else if (c < 0x800) {
                *out++ = static_cast<char>(0xC0 | (c >> 6));
                *out++ = static_cast<char>(0x80 | (c & 0x3F));
            } else {
                *out++ = static_cast<char>(0xE0 | (c >> 12));
                *out++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                *out++ = static_cast<char>(0x80 | (c & 0x3F));
            }
        }
        if (!raw_.write(converted_, static_cast<std::size_t>(out - converted_), error)) {
            return false;
        }
        data += part;
        size -= part;
    }
    return true;
}

}  // namespace console::encoding
