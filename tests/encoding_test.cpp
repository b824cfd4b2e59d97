// The console encodings as pure conversions: UTF-8 typed at a terminal and UTF-16 read from a
// Windows console, both into Windows-1252, whole and cut between two reads at every byte.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "encoding.hpp"

namespace {

using console::encoding::Utf16Decoder;
using console::encoding::Utf8Decoder;
using console::encoding::Utf8Source;

// Hands out its pieces one read each, then ends.
class Pieces : public console::Source {
  public:
    explicit Pieces(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {}
    std::size_t read(char* data, std::size_t size, int&) override {
        while (next_ < pieces_.size() && pieces_[next_].empty()) {
            ++next_;
        }
        if (next_ == pieces_.size()) {
            return 0;
        }
        const std::string& piece = pieces_[next_++];
        const std::size_t n = std::min(size, piece.size());
        piece.copy(data, n);
        return n;
    }

  private:
    std::vector<std::string> pieces_;
    std::size_t next_ = 0;
};

// What a UTF-8 terminal source gives for the pieces, read to its end.
std::string decoded(std::vector<std::string> pieces) {
    Pieces raw(std::move(pieces));
    Utf8Source source(raw);
    std::string out;
    char buffer[256];
    int error = 0;
    while (const std::size_t got = source.read(buffer, sizeof buffer, error)) {
        out.append(buffer, got);
    }
    return out;
}

struct Typed {
    const char* name;
    std::string utf8;
    std::string windows_1252;
};

void PrintTo(const Typed& typed, std::ostream* os) {
    *os << typed.name;
}

class Utf8 : public testing::TestWithParam<Typed> {};

TEST_P(Utf8, DecodesWholeAndCutBetweenTwoReadsAtEveryByte) {
    const Typed& c = GetParam();
    EXPECT_EQ(decoded({c.utf8}), c.windows_1252);
    for (std::size_t cut = 1; cut < c.utf8.size(); ++cut) {
        EXPECT_EQ(decoded({c.utf8.substr(0, cut), c.utf8.substr(cut)}), c.windows_1252)
            << "cut after " << cut << " bytes";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8,
    testing::Values(
        Typed{"letters", "\xC3\x91-17 Jos\xC3\xA9 \xE2\x82\xAC", "\xD1-17 Jos\xE9 \x80"},
        Typed{"letters_windows_1252_lacks", "\xC5\x91\xF0\x9F\x98\x80x", "??x"},
        Typed{"broken_surrogate_lead_then_a_name",
              "\xED"
              "x\nJos\xC3\xA9\n",
              "?x\nJos\xE9\n"},
        Typed{"broken_surrogate_lead_then_a_letter",
              "\xED\xC3\xA9\nBego\xC3\xB1"
              "a",
              "?\xE9\nBego\xF1"
              "a"},
        Typed{"broken_plane_16_lead_then_a_letter", "\xF4\x8F\n\xC3\x91-2", "?\n\xD1-2"},
        Typed{"encoded_surrogate", "\xED\xA0\x80", "???"},
        Typed{"four_bytes_cut_short", "\xF0\x9F\x98x", "?x"},
        Typed{"overlong_three_bytes", "\xE0\x80", "??"},
        Typed{"overlong_two_bytes", "\xC0\xAF", "??"},
        Typed{"beyond_the_last_character", "\xF4\x90\x80\x80", "????"},
        Typed{"lone_continuations",
              "\x80\xBF"
              "a",
              "??a"},
        Typed{"bytes_never_in_utf8",
              "\xFE\xFF"
              "a",
              "??a"},
        Typed{"cut_at_the_end_of_input", "A\xE2\x82", "A?"}),
    [](const testing::TestParamInfo<Typed>& param) { return std::string(param.param.name); });

// The decoder alone: a sequence open at the end of one call is finished by the next, and an
// end of input closes it with its "?".
TEST(Utf8, CarriesAnOpenSequenceOverAndClosesItAtTheEnd) {
    Utf8Decoder decoder;
    char out[8];
    EXPECT_EQ(decoder.convert("\xE2\x82", 2, out), 0u);
    ASSERT_EQ(decoder.convert("\xAC", 1, out), 1u);
    EXPECT_EQ(out[0], '\x80');
    EXPECT_EQ(decoder.convert("\xC3", 1, out), 0u);
    ASSERT_EQ(decoder.end(out), 1u);
    EXPECT_EQ(out[0], '?');
    EXPECT_EQ(decoder.end(out), 0u);
}

// The units a console read gives, as the bytes a read sees; each vector is one console read.
std::string from_console(const std::vector<std::u16string>& reads) {
    Utf16Decoder decoder;
    std::string out;
    for (const auto& units : reads) {
        for (const char16_t unit : units) {
            if (const int byte = decoder.decode(unit); byte >= 0) {
                out += static_cast<char>(byte);
            }
        }
    }
    return out;
}

TEST(Utf16, ConsoleUnitsBecomeWindows1252) {
    EXPECT_EQ(from_console({u"\u00D1-17 Jos\u00E9 \u20AC\u0151"}), "\xD1-17 Jos\xE9 \x80?");
    EXPECT_EQ(from_console({u"a\U0001F600b"}), "a?b");
    EXPECT_EQ(from_console({u"a\xD83D",
                            u"\xDE00"
                            u"b"}),
              "a?b");  // a pair cut between reads
    EXPECT_EQ(from_console({u"\xD83D"
                            u"x"}),
              "?x");                                   // a lone high surrogate
    EXPECT_EQ(from_console({u"\xDE00\xDE00"}), "??");  // lone low surrogates
    EXPECT_EQ(from_console({u"\xD83D", u"\xD83D\xDE00"}), "??");
}

}  // namespace
