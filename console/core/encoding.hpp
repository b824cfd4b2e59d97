// Windows-1252, the programs' own text, against the encodings that consoles speak: UTF-8 on
// a terminal, UTF-16 in a Windows console.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>

#include "core/input.hpp"
#include "core/output.hpp"

namespace console::encoding {

// The character of a Windows-1252 byte; U+FFFD for the five bytes that have none.
char32_t unicode(unsigned char byte);
// The Windows-1252 byte of a character; "?" for a character that Windows-1252 lacks.
char windows_1252(char32_t character);

// Turns UTF-8 into Windows-1252, one byte per character, with one "?" for each character
// that Windows-1252 lacks and for each maximal invalid subpart: a byte that can't continue a
// sequence ends it with its "?" and is then decoded afresh, so nothing of a broken sequence
// reaches the characters after it. A sequence cut between two calls is carried over; `end`
// turns one still open into its "?".
class Utf8Decoder {
  public:
    // Writes at most size + 1 bytes to `out` and returns how many.
    std::size_t convert(const char* in, std::size_t size, char* out);
    std::size_t end(char* out);

  private:
    void start(unsigned char byte, char* out, std::size_t& made);

    char32_t character_ = 0;
    int missing_ = 0;              // continuation bytes still to come
    unsigned char lowest_ = 0x80;  // the range of the next continuation byte
    unsigned char highest_ = 0xBF;
};

// Turns the UTF-16 code units of a Windows console into Windows-1252, one byte per character:
// a character outside the first plane, a pair of surrogates, is one "?", and so is a lone
// surrogate. A pair cut between two console reads is still one character.
class Utf16Decoder {
  public:
    // The byte of the unit, or -1 when the unit ends a pair whose "?" is already out.
    int decode(char16_t unit) {
        const bool low = unit >= 0xDC00 && unit <= 0xDFFF;
        if (low && after_high_) {
            after_high_ = false;
            return -1;
        }
        after_high_ = unit >= 0xD800 && unit <= 0xDBFF;
        return static_cast<unsigned char>(after_high_ ? '?' : windows_1252(unit));
    }

  private:
    bool after_high_ = false;
};

// A raw byte source with its bytes converted on the way in. The converter may keep the last
// bytes of one read for the next: `convert(in, size, out)` writes at most size + 1 bytes, and
// `end(out)` at most one, what it still keeps once the raw source has ended. A failure of
// the raw source is told after those last bytes.
template <class Converter>
class ConvertedSource : public Source {
  public:
    explicit ConvertedSource(Source& raw) : raw_(raw) {}
    std::size_t read(char* data, std::size_t size, int& error) override {
        while (!ended_) {
            const std::size_t got = raw_.read(bytes_, std::min(sizeof bytes_, size - 1), error_);
            ended_ = got == 0;
            const std::size_t made =
                ended_ ? converter_.end(data) : converter_.convert(bytes_, got, data);
            if (made > 0) {
                return made;
            }
        }
        error = error_;
        return 0;
    }
    bool ready() override { return !ended_ && raw_.ready(); }

  private:
    Source& raw_;
    Converter converter_;
    char bytes_[1 << 16];
    bool ended_ = false;
    int error_ = 0;
};

// A terminal that speaks UTF-8, on either side of a raw byte stream.
using Utf8Source = ConvertedSource<Utf8Decoder>;

class Utf8Sink : public Sink {
  public:
    explicit Utf8Sink(Sink& raw) : raw_(raw) {}
    bool write(const char* data, std::size_t size, int& error) override;

  private:
    Sink& raw_;
    char converted_[3 * 4096];
};

}  // namespace console::encoding
