// The console encodings as pure conversions: UTF-8 typed at a terminal and UTF-16 read from a
// Windows console, both into Windows-1252, whole and cut between two reads at every byte; and
// a Windows command line split into the arguments typed.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/command_line.hpp"
#include "core/encoding.hpp"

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

// Argument `index` of a command line as the C runtime gives it, or "(none)".
std::string argument(const char* line, int index) {
    const char* start = console::command_line::argument(line, index);
    if (start == nullptr) {
        return "(none)";
    }
    console::command_line::ArgumentReader<char> reader(start);
    std::string typed;
    for (char c = 0; reader.next(c);) {
        typed += c;
    }
    return typed;
}

TEST(CommandLine, SplitAsTheCRuntimeSplitsIt) {
    struct Case {
        const char* line;
        int index;
        const char* typed;
    };
    const Case cases[] = {
        {"p a b", 1, "a"},
        {"p a b", 2, "b"},
        {"p a b", 3, "(none)"},
        {"p a b", 0, "(none)"},
        {"p", 1, "(none)"},
        {"p  \t ", 1, "(none)"},                     // only blanks after the name
        {"p\ta", 1, "a"},                            // a tab between
        {"\"C:\\Mis programas\\m.exe\" x", 1, "x"},  // a quoted name with a blank
        {"C:\\dir\\m.exe \"a b\" c", 1, "a b"},
        {"C:\\dir\\m.exe \"a b\" c", 2, "c"},
        {"p \"\"", 1, ""},  // an empty argument
        {"p \"\" x", 2, "x"},
        {"p a\\\\b", 1, "a\\\\b"},        // backslashes before no quote stay
        {"p a\\\"b", 1, "a\"b"},          // an odd count before a quote: a quote
        {"p a\\\\\"b c\"", 1, "a\\b c"},  // an even count: half, and the quote opens
        {"p \"a\"\"b\"", 1, "a\"b"},      // a doubled quote inside quotes
        {"p a\"b c\"d e", 1, "ab cd"},    // quotes inside an argument
        {"p a\"b c\"d e", 2, "e"},
        {"p \"a b", 1, "a b"},            // an unclosed quote runs to the end
        {"p \xC3\xB1o", 1, "\xC3\xB1o"},  // other characters as they are
    };
    for (const Case& c : cases) {
        EXPECT_EQ(argument(c.line, c.index), c.typed) << c.line << " [" << c.index << "]";
    }
}

}  // namespace
