// libFuzzer target for the console encodings: the fuzzer's bytes, decoded whole and in chunks
// of sizes they choose, as UTF-8 from a terminal and as UTF-16 from a Windows console, must give
// what a plain reference decoder gives, written here from the WHATWG Encoding Standard.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/encoding.hpp"

namespace {

using console::encoding::windows_1252;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// The standard's UTF-8 decoder, with its error mode "replacement" and every code point
// turned into its Windows-1252 byte.
std::string reference_utf8(const std::string& bytes) {
    std::string out;
    char32_t code_point = 0;
    int needed = 0;
    int seen = 0;
    unsigned lower = 0x80;
    unsigned upper = 0xBF;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i == bytes.size()) {
            if (needed != 0) {
                out += '?';
            }
            break;
        }
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (needed == 0) {
            if (byte <= 0x7F) {
                out += static_cast<char>(byte);
            } else if (byte >= 0xC2 && byte <= 0xDF) {
                needed = 1;
                code_point = byte & 0x1F;
            } else if (byte >= 0xE0 && byte <= 0xEF) {
                lower = byte == 0xE0 ? 0xA0 : 0x80;
                upper = byte == 0xED ? 0x9F : 0xBF;
                needed = 2;
                code_point = byte & 0xF;
            } else if (byte >= 0xF0 && byte <= 0xF4) {
                lower = byte == 0xF0 ? 0x90 : 0x80;
                upper = byte == 0xF4 ? 0x8F : 0xBF;
                needed = 3;
                code_point = byte & 0x7;
            } else {
                out += '?';
            }
            continue;
        }
        if (byte < lower || byte > upper) {
            code_point = 0;
            needed = 0;
            seen = 0;
            lower = 0x80;
            upper = 0xBF;
            out += '?';
            --i;  // the byte is processed again, as the standard prepends it to the stream
            continue;
        }
        lower = 0x80;
        upper = 0xBF;
        code_point = (code_point << 6) | (byte & 0x3F);
        if (++seen == needed) {
            out += windows_1252(code_point);
            code_point = 0;
            needed = 0;
            seen = 0;
        }
    }
    return out;
}

// A Windows console's units: a pair of surrogates is one character, so one "?"; a lone
// surrogate is "?" too.
std::string reference_utf16(const std::u16string& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        const char16_t u = units[i];
        const bool high = u >= 0xD800 && u <= 0xDBFF;
        if (high && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            ++i;
        }
        out += u >= 0xD800 && u <= 0xDFFF ? '?' : windows_1252(u);
    }
    return out;
}

// Chunk sizes from 1 to 16, taken in turn from `sizes`.
template <class Text, class Decode>
void in_chunks(const Text& text, const std::string& sizes, Decode decode) {
    std::size_t at = 0;
    for (std::size_t turn = 0; at < text.size(); ++turn) {
        const std::size_t size =
            sizes.empty() ? text.size()
                          : 1 + static_cast<unsigned char>(sizes[turn % sizes.size()]) % 16;
        decode(text.substr(at, size));
        at += size;
    }
}

std::string utf8_in_chunks(const std::string& bytes, const std::string& sizes) {
    console::encoding::Utf8Decoder decoder;
    std::string out;
    std::vector<char> buffer(bytes.size() + 1);
    in_chunks(bytes, sizes, [&](const std::string& chunk) {
        out.append(buffer.data(), decoder.convert(chunk.data(), chunk.size(), buffer.data()));
    });
    out.append(buffer.data(), decoder.end(buffer.data()));
    return out;
}

std::string utf16_in_chunks(const std::u16string& units, const std::string& sizes) {
    console::encoding::Utf16Decoder decoder;
    std::string out;
    in_chunks(units, sizes, [&](const std::u16string& chunk) {
        for (const char16_t unit : chunk) {
            if (const int byte = decoder.decode(unit); byte >= 0) {
                out += static_cast<char>(byte);
            }
        }
    });
    return out;
}

}  // namespace

// The first byte says how many chunk sizes follow; the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t count = std::min<std::size_t>(data[0] % 8, size - 1);
    const std::string sizes(reinterpret_cast<const char*>(data + 1), count);
    const std::string bytes(reinterpret_cast<const char*>(data + 1 + count), size - 1 - count);

    const std::string expected = reference_utf8(bytes);
    require(utf8_in_chunks(bytes, "") == expected, "UTF-8 decoded whole");
    require(utf8_in_chunks(bytes, sizes) == expected, "UTF-8 decoded in chunks");

    std::u16string units;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        units += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                       static_cast<unsigned char>(bytes[i + 1]) << 8);
    }
    require(utf16_in_chunks(units, sizes) == reference_utf16(units), "UTF-16 decoded in chunks");
    return 0;
}
