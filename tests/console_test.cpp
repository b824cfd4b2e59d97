// The console module's reads, line bookkeeping and formatting, fed from memory.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <streambuf>
#include <vector>

#include <gtest/gtest.h>

#include "console.hpp"
#include "platform.hpp"

using console::Input;
using console::Integer;
using console::Real;

namespace {

// Hands out its bytes in blocks of at most `block` bytes. Whole says more is waiting; a
// trickle of single bytes never does, the hardest case for buffering: every byte needs a
// refill, and every refill might have to wait.
class Bytes : public console::Source {
  public:
    explicit Bytes(std::string bytes, std::size_t block = std::string::npos)
        : bytes_(std::move(bytes)), block_(block) {}
    std::size_t read(char* data, std::size_t size, int&) override {
        const std::size_t n = std::min({size, block_, bytes_.size() - next_});
        std::memcpy(data, bytes_.data() + next_, n);
        next_ += n;
        return n;
    }
    bool ready() override { return block_ != 1 && next_ < bytes_.size(); }

  private:
    std::string bytes_;
    std::size_t block_;
    std::size_t next_ = 0;
};

Bytes whole(std::string bytes) {
    return Bytes(std::move(bytes));
}
Bytes trickle(std::string bytes) {
    return Bytes(std::move(bytes), 1);
}

// What has been written out to the console, flush by flush.
class Screen : public console::Sink {
  public:
    std::string shown;
    bool write(const char* data, std::size_t size, int&) override {
        shown.append(data, size);
        return true;
    }
};

std::string shortest(Real value) {
    char buffer[64];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    return std::string(buffer, end);
}

// Runs one read per letter of `operations` and shows what each stored, as "[value]", with a
// "!" before the value when the read took nothing. d integer, f real, w word, l line,
// r rest of line, x discard, D "%d %d %d", F "%f %d" (these two show the count stored first).
std::string trace(console::Source&& source, std::string_view operations, std::size_t field) {
    Screen screen;
    console::Output prompts(screen);
    Input in(source, prompts);
    std::string shown;
    std::string text(field, '#');
    auto show = [&](bool took, const std::string& value) {
        shown += "[" + std::string(took ? "" : "!") + value + "]";
    };
    for (const char operation : operations) {
        Integer a = -1, b = -1, c = -1;
        Real r = -1;
        bool took = false;
        switch (operation) {
            case 'd':
                took = in.read_integer(a);
                show(took, std::to_string(a));
                break;
            case 'f':
                took = in.read_real(r);
                show(took, shortest(r));
                break;
            case 'w':
                took = in.read_word(text.data(), field);
                show(took, text.c_str());
                break;
            case 'l':
                took = in.read_line(text.data(), field);
                show(took, text.c_str());
                break;
            case 'r':
                took = in.read_rest_of_line(text.data(), field);
                show(took, text.c_str());
                break;
            case 'x':
                in.discard_pending();
                break;
            case 'D': {
                const int n = in.scan(a, b, c);
                shown += "[" + std::to_string(n) + " " + std::to_string(a) + " " +
                         std::to_string(b) + " " + std::to_string(c) + "]";
                break;
            }
            case 'F': {
                const int n = in.scan(r, a);
                shown +=
                    "[" + std::to_string(n) + " " + shortest(r) + " " + std::to_string(a) + "]";
                break;
            }
            default:
                ADD_FAILURE() << "unknown operation " << operation;
        }
    }
    return shown;
}

struct ReadCase {
    std::string input;
    std::string operations;
    std::string shown;
    std::size_t field = 8;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << testing::PrintToString(c.input) << " " << c.operations;
}

class Reads : public testing::TestWithParam<ReadCase> {};

// Whether the input comes in one block or a byte at a time makes no difference.
TEST_P(Reads, StoreAndLeavePending) {
    const ReadCase& c = GetParam();
    EXPECT_EQ(trace(whole(c.input), c.operations, c.field), c.shown) << "input in one block";
    EXPECT_EQ(trace(trickle(c.input), c.operations, c.field), c.shown) << "input a byte at a time";
}

INSTANTIATE_TEST_SUITE_P(
    Integer, Reads,
    testing::Values(ReadCase{"42\n", "dl", "[42][]"}, ReadCase{"  -17 x\n", "dl", "[-17][ x]"},
                    ReadCase{"+5\n", "d", "[5]"}, ReadCase{"007\n", "d", "[7]"},
                    ReadCase{"3.7\n", "dl", "[3][.7]"}, ReadCase{"\n\n \t 7\n", "d", "[7]"},
                    ReadCase{"abc\n", "dl", "[!0][abc]"}, ReadCase{"-x\n", "dl", "[!0][-x]"},
                    ReadCase{"- 5\n", "dl", "[!0][- 5]"}, ReadCase{"+\n", "dl", "[!0][+]"},
                    ReadCase{"12", "dd", "[12][!0]"}, ReadCase{"", "d", "[!0]"},
                    ReadCase{"   ", "dl", "[!0][!]"}, ReadCase{"\r\v\f9\n", "d", "[9]"},
                    ReadCase{"2147483647 2147483648 -2147483648 -2147483649\n", "dddd",
                             "[2147483647][2147483647][-2147483648][-2147483648]"},
                    ReadCase{
                        "99999999999999999999999 -0000000000000000000012 -99999999999999999999x\n",
                        "dddl", "[2147483647][-12][-2147483648][x]"}));

INSTANTIATE_TEST_SUITE_P(
    Real, Reads,
    testing::Values(
        ReadCase{"2.5\n", "fl", "[2.5][]"}, ReadCase{"1ex\n", "fl", "[1][x]"},
        ReadCase{"1e+x\n", "fl", "[1][x]"}, ReadCase{".5\n", "f", "[0.5]"},
        ReadCase{"5.\n", "fl", "[5][]"}, ReadCase{"-1.5E3 2.5e-1\n", "ff", "[-1500][0.25]"},
        ReadCase{"-.x\n", "fl", "[!0][-.x]"}, ReadCase{".\n", "fl", "[!0][.]"},
        ReadCase{"-\n", "fl", "[!0][-]"}, ReadCase{"+.\n", "fl", "[!0][+.]"},
        ReadCase{"abc\n", "fl", "[!0][abc]"}, ReadCase{".e5\n", "fl", "[!0][.e5]"},
        ReadCase{"0x10\n", "fl", "[0][x10]"}, ReadCase{"1e-50 -1e-50\n", "ff", "[0][-0]"},
        ReadCase{"-0\n", "f", "[-0]"}, ReadCase{"1e40 -1e40\n", "ff", "[inf][-inf]"},
        ReadCase{"1e-45 1.17549435e-38\n", "ff", "[1e-45][1.1754944e-38]"},
        ReadCase{"3.4028235e38 3.4028236e38\n", "ff", "[3.4028235e+38][inf]"},
        ReadCase{"inf -INFINITY +Infinity\n", "fff", "[inf][-inf][inf]"},
        ReadCase{"nan NaN -nan\n", "fff", "[nan][nan][-nan]"},
        ReadCase{"infinx\n", "fl", "[inf][x]"}, ReadCase{"inx\n", "fl", "[!0][inx]"},
        ReadCase{"-nax\n", "fl", "[!0][-nax]", 16},
        ReadCase{"1e99999999999999999999999 1e-99999999999999999999999\n", "ff", "[inf][0]"},
        ReadCase{"7", "ff", "[7][!0]"}));

INSTANTIATE_TEST_SUITE_P(
    Text, Reads,
    testing::Values(ReadCase{"  hola mundo\n", "wl", "[hola][ mundo]"},
                    ReadCase{"abcdefghij k\n", "wl", "[abcdefg][ k]"},
                    ReadCase{"\n\n  x\n", "w", "[x]"}, ReadCase{"a\tb\n", "wl", "[a][\tb]"},
                    ReadCase{"\xE1\xED\xF1 x\n", "w", "[\xE1\xED\xF1]"}, ReadCase{"", "w", "[!]"},
                    ReadCase{"  uno dos  \nx\n", "ll", "[  uno dos  ][x]", 20},
                    ReadCase{"abcdefghijkl\nx\n", "ll", "[abcdefg][x]"}, ReadCase{"\n", "l", "[]"},
                    ReadCase{"abc", "ll", "[abc][!]"}, ReadCase{"", "l", "[!]"},
                    ReadCase{"abc\nxyz\n", "rll", "[abc][][xyz]"},
                    ReadCase{"\nabc\n", "rl", "[!][]"}, ReadCase{"a b \n", "rl", "[a b ][]"},
                    ReadCase{"7\n x y\n", "dxrxl", "[7][ x y][!]"}));

INSTANTIATE_TEST_SUITE_P(
    Discard, Reads,
    testing::Values(ReadCase{"5 6\n7\n", "dxd", "[5][7]"}, ReadCase{"5\n7\n", "dxd", "[5][7]"},
                    ReadCase{"5\n7 8\n9\n", "dxxdxd", "[5][7][9]"},
                    ReadCase{"abc\ndef\n", "xl", "[abc]"},
                    ReadCase{"abc\ndef\n", "xxrxxl", "[abc][def]"},
                    ReadCase{"5\n\n7\n", "dxd", "[5][7]"}, ReadCase{"5", "dxd", "[5][!0]"},
                    ReadCase{"x 1\n2\n", "dxd", "[!0][2]"}, ReadCase{"-.\n3\n", "fxf", "[!0][3]"}));

INSTANTIATE_TEST_SUITE_P(Format, Reads,
                         testing::Values(ReadCase{"1 2 3\n", "Dl", "[3 1 2 3][]"},
                                         ReadCase{"1\n\n2\t3 4\n", "Dl", "[3 1 2 3][ 4]"},
                                         ReadCase{"1 x 3\n", "Dl", "[1 1 0 0][x 3]"},
                                         ReadCase{"y\n", "Dl", "[0 0 0 0][y]"},
                                         ReadCase{"1 2", "D", "[2 1 2 0]"},
                                         ReadCase{"2.5 3.7\n", "Fl", "[2 2.5 3][.7]"},
                                         ReadCase{"2.5\n3\n", "F", "[2 2.5 3]"},
                                         ReadCase{"abc 3\n", "Fl", "[0 0 0][abc 3]"},
                                         ReadCase{"2.5 x\n", "Fl", "[1 2.5 0][x]"}));

// Reads are made at once when their bytes are in the block, and byte by byte otherwise: on
// any input, in one block, in blocks of a few bytes or a byte at a time, they store the same.
TEST(Reads, StoreTheSameHoweverTheInputIsCut) {
    using namespace std::string_literals;
    std::mt19937 generator(20261224);
    const std::vector<std::string> pieces = {
        "0",      "7",   "42",   "123456789", "1234567890", "2147483648", "99999999999", "-",
        "+",      ".",   "e",    " ",         "  ",         "\t",         "\n",          "\n\n",
        "\r\v\f", "abc", "hola", "\xE1\xF1",  "x9",         "\0"s,        "\x01\x1F\x7F"};
    auto pick = [&](std::size_t count) { return std::size_t{generator()} % count; };
    for (int round = 0; round < 3000; ++round) {
        std::string input;
        for (std::size_t n = pick(40); n > 0; --n) {
            input += pieces[pick(pieces.size())];
        }
        std::string operations;
        for (std::size_t n = 1 + pick(12); n > 0; --n) {
            operations += "dfwlrxDF"[pick(8)];
        }
        const std::size_t field = 1 + pick(12);
        const std::string shown = trace(whole(input), operations, field);
        SCOPED_TRACE(testing::PrintToString(input) + " " + operations + " field " +
                     std::to_string(field));
        EXPECT_EQ(trace(trickle(input), operations, field), shown);
        EXPECT_EQ(trace(Bytes(input, 1 + pick(16)), operations, field), shown);
    }
}

// The byte and line-break finders look at several bytes at once: wherever the byte is in a
// run of any length (or is not there, or is there twice), they find the first, as a byte
// loop does.
TEST(Finding, TheFirstByteWhereverItIs) {
    for (std::size_t size = 0; size <= 70; ++size) {
        for (std::size_t at = 0; at <= size; ++at) {
            std::string run(size, 'a');
            if (at < size) {
                run[at] = '\n';
                run[size - 1] = '\n';
            }
            char* const begin = run.data();
            char* const end = begin + size;
            const auto first = static_cast<std::size_t>(std::find(begin, end, '\n') - begin);
            EXPECT_EQ(console::detail::find_byte(begin, end, '\n') - begin, first)
                << size << " " << at;
            EXPECT_EQ(console::detail::find_line_break(begin, end) - begin, first)
                << size << " " << at;
        }
    }
    // A word ends at the first of the six blanks, and at none of the bytes near them.
    for (const char blank : std::string(" \t\n\v\f\r")) {
        for (std::size_t at = 0; at < 40; ++at) {
            std::string run = std::string("\x01\x08\x0E\x1F!\x7F\xA0\xFF") +
                              "abcdefghijklmnopqrstuvwxyz0123456789";
            run[at] = blank;
            char* const begin = run.data();
            EXPECT_EQ(console::detail::find_blank(begin, begin + run.size()) - begin, at)
                << int{blank} << " at " << at;
        }
    }
    const std::string high = "abc\xE1\xFF\x80" + std::string(20, 'z') + "\xF1";
    EXPECT_EQ(
        console::detail::find_byte(high.data(), high.data() + high.size(), '\xF1') - high.data(),
        26);
    EXPECT_EQ(
        console::detail::find_byte(high.data(), high.data() + high.size(), '\xFF') - high.data(),
        4);
}

// A line far longer than any buffer is read in full, whichever read meets it.
TEST(LongLine, EveryReadCrossesItWhole) {
    const std::string letters(10'000'000, 'a');
    const std::string digits = "1" + std::string(1'000'000, '0');
    const std::string input = letters + " b\n" + letters + "\n" + letters + "\n" + letters + "\n" +
                              digits + " " + digits + "\n" + "0." + std::string(1'000'000, '0') +
                              "1 0" + std::string(1'000'000, '0') + "1.5\n7\n";
    EXPECT_EQ(trace(whole(input), "wxlrxldfffd", 8),
              "[aaaaaaa][aaaaaaa][aaaaaaa][aaaaaaa][2147483647][inf][0][1.5][7]");
}

// A prompt is visible before the program could wait for its reply, and only then.
TEST(Prompts, AreFlushedBeforeAnyWaitForInput) {
    Screen screen;
    console::Output out(screen);
    Bytes keyboard = trickle("12\n");
    Input in(keyboard, out);
    console::print_to(out, "Edad: ");
    Integer age = 0;
    in.read_integer(age);
    EXPECT_EQ(screen.shown, "Edad: ");
    EXPECT_EQ(age, 12);
}

TEST(Prompts, AreNotFlushedWhileInputIsWaiting) {
    Screen screen;
    console::Output out(screen);
    Bytes typed_ahead = whole("12 13\n");
    Input in(typed_ahead, out);
    Integer age = 0;
    console::print_to(out, "Edad: ");
    in.read_integer(age);
    console::print_to(out, "Peso: ");
    in.read_integer(age);
    EXPECT_EQ(screen.shown, "");
    console::print_to(out, "Altura: ");
    in.read_integer(age);  // the input has ended: this one could have waited
    EXPECT_EQ(screen.shown, "Edad: Peso: Altura: ");
}

// An output of the usual capacity starts in its small buffer and, once that is full, goes on in
// the large one without a write: what a flush writes comes in one piece, and so does a print
// larger than the buffer.
TEST(Prompts, AnOutputOutgrowingItsSmallBufferWritesInLargeBlocks) {
    struct Blocks : console::Sink {
        std::vector<std::size_t> sizes;
        std::string shown;
        bool write(const char* data, std::size_t size, int&) override {
            sizes.push_back(size);
            shown.append(data, size);
            return true;
        }
    } blocks;
    console::Output out(blocks);
    std::string sent;
    for (int line = 0; line < 1000; ++line) {
        const std::string text = "linea " + std::to_string(line) + "\n";
        console::print_to(out, text);
        sent += text;
    }
    EXPECT_TRUE(blocks.sizes.empty()) << "written before the small buffer was outgrown";
    out.flush();
    EXPECT_EQ(blocks.sizes, std::vector<std::size_t>{sent.size()});
    const std::string large(std::size_t{3} << 18, 'x');
    console::print_to(out, large);
    out.flush();
    sent += large;
    EXPECT_EQ(blocks.shown, sent);
    EXPECT_EQ(blocks.sizes, (std::vector<std::size_t>{sent.size() - large.size(), large.size()}));
}

// The column where the output left off: where a reply typed at the terminal starts.
TEST(Prompts, TheOutputKnowsTheColumnWhereItLeftOff) {
    Screen screen;
    console::Output out(screen, true);
    const std::pair<const char*, std::size_t> steps[] = {
        {"Nombre: ", 8}, {"x\nCarnet: ", 8}, {"\t", 16}, {"ab\t", 24}, {"a\rNota: ", 6}, {"", 6}};
    for (const auto& [text, column] : steps) {
        console::print_to(out, text);
        out.flush();
        EXPECT_EQ(out.column(), column) << text;
    }
}

// A request to terminate that comes while the program is not waiting ends the input at the
// next read, which then takes nothing and keeps the signal as its reason.
TEST(StopSignals, ATerminateRequestBeforeAReadEndsTheInputThere) {
    EXPECT_EXIT(
        {
            std::raise(SIGTERM);
            Integer n = 5;
            const bool took = console::standard_input().read_integer(n);
            std::_Exit(!took && n == 0 && console::standard_input().error() == -SIGTERM ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(Printing, FormatsEachPlaceholderByType) {
    EXPECT_EQ(console::format("%s %s %d %d ", "A-17", "Ana", 7, -5), "A-17 Ana 7 -5 ");
    EXPECT_EQ(console::format("El area: %f\n", 3.14159274f), "El area: 3.141593\n");
    EXPECT_EQ(console::format("sin valores: 100%"), "sin valores: 100%");
    EXPECT_EQ(console::decimal(std::numeric_limits<Integer>::min()), "-2147483648");
    EXPECT_EQ(console::decimal(std::numeric_limits<Integer>::max()), "2147483647");
}

constexpr console::Pattern<2> kField{"[%s|%d]"};

// Made at run time with another number of placeholders than its type says, a Pattern ends the
// program saying so (made constexpr, it does not compile: the pattern_count test).
TEST(Printing, APatternWithTheWrongCountEndsTheProgramSayingSo) {
    const std::string two = "%d y %d";
    EXPECT_DEATH(console::Pattern<1>{two}, "Pattern<1>.\"%d y %d\".: not 1 placeholders");
    EXPECT_DEATH(console::Pattern<3>{two}, "Pattern<3>.\"%d y %d\".: not 3 placeholders");
}

// A print longer than a buffer that takes no memory of its own comes whole, placeholders
// filled as in a short one: a long text, a long pattern, a pattern with fewer placeholders
// than values.
TEST(Printing, APrintLongerThanTheBufferComesWhole) {
    const std::string text(3 * console::Output::kSmall, 't');
    const std::string pattern = std::string(2 * console::Output::kSmall, 'p') + " %d %s %f.";
    const char* const view = text.c_str();
    struct Print {
        std::function<void(console::Output&)> print;
        std::string shown;
    };
    const Print prints[] = {
        {[&](console::Output& out) { console::print_to(out, "<%s> %d", view, 42); },
         "<" + text + "> 42"},
        {[&](console::Output& out) { console::print_to(out, pattern, 7, view, 0.5f); },
         std::string(2 * console::Output::kSmall, 'p') + " 7 " + text + " 0.500000."},
        {[&](console::Output& out) { console::print_to(out, "%s and no more", view, 1, 2); },
         text + " and no more"},
        {[&](console::Output& out) { console::print_to(out, kField, view, -3); },
         "[" + text + "|-3]"},
    };
    for (const Print& p : prints) {
        Screen screen;
        console::Output out(screen, false, console::Output::kInline);
        console::print_to(out, "<");
        p.print(out);
        out.flush();
        EXPECT_EQ(screen.shown, "<" + p.shown);
    }
}

TEST(Printing, FixedShowsTheStoredRealAndTheValuesThatAreNotNumbers) {
    EXPECT_EQ(console::fixed(0.0f), "0.000000");
    EXPECT_EQ(console::fixed(-0.0f), "-0.000000");
    EXPECT_EQ(console::fixed(314.159265f), "314.159271");
    EXPECT_EQ(console::fixed(0.0078125f), "0.007812");  // a tie goes to the even digit
    EXPECT_EQ(console::fixed(std::numeric_limits<Real>::max()),
              "340282346638528859811704183484516925440.000000");
    EXPECT_EQ(console::fixed(std::numeric_limits<Real>::infinity()), "inf");
    EXPECT_EQ(console::fixed(-std::numeric_limits<Real>::infinity()), "-inf");
    EXPECT_EQ(console::fixed(std::numeric_limits<Real>::quiet_NaN()), "nan");
}

// A table of decimal strings with the float each must become (tests/data/float32, whose
// docs/developing.md says where it comes from); the build gives its path in FLOAT32_DATA.
TEST(RealRounding, MatchesTheReferenceTable) {
    const char* path = std::getenv("FLOAT32_DATA");
    std::ifstream table(path ? path : "");
    ASSERT_TRUE(table) << "no reference table at FLOAT32_DATA";
    std::string bits, decimal;
    std::size_t lines = 0, wrong = 0;
    while (table >> bits >> decimal) {
        ++lines;
        Bytes source = whole(decimal + "\n");
        Screen screen;
        console::Output prompts(screen);
        Input in(source, prompts);
        Real value = 0;
        char rest[2];
        const bool took = in.read_real(value) && !in.read_rest_of_line(rest, sizeof rest);
        std::uint32_t got = 0;
        std::memcpy(&got, &value, sizeof got);
        const auto expected = static_cast<std::uint32_t>(std::stoul(bits, nullptr, 16));
        char printed[64];
        std::snprintf(printed, sizeof printed, "%f", static_cast<double>(value));
        if (!took || got != expected || console::fixed(value) != printed) {
            if (++wrong <= 10) {
                ADD_FAILURE() << decimal << ": " << std::hex << got << " for " << expected;
            }
        }
    }
    EXPECT_EQ(lines, 45990u);
    EXPECT_EQ(wrong, 0u);
}

}  // namespace
