// libFuzzer target for the console module. The fuzzer's bytes choose a field size, the sizes
// of the blocks in which the source hands out its bytes, a sequence of reads and discards,
// and the input; every operation is checked against what it took from the input.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "console.hpp"

namespace {

// Ends in abort, which libFuzzer reports as a crash, keeping the input that caused it; unlike
// assert, it stays in builds that define NDEBUG.
void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

// Hands out the input in blocks of chosen sizes, saying nothing of what is still waiting,
// and fails for good once `fail_at` bytes are out (EIO), unless that lies past the input.
class Blocks : public console::Source {
  public:
    Blocks(std::string bytes, std::vector<std::size_t> sizes, std::size_t fail_at)
        : bytes_(std::move(bytes)), sizes_(std::move(sizes)), fail_at_(fail_at) {}

    // A result of 0 means the end if `error` is untouched, and a failure if it is set. Either is
    // told once: a further call breaks the first check. The failing point is looked at before the
    // end, so one that equals the input's size gives EIO in place of a plain end.
    std::size_t read(char* data, std::size_t size, int& error) override {
        require(!failed_ && !ended_, "the source was read again after its end or failure");
        if (next_ == fail_at_) {
            failed_ = true;
            error = EIO;
            return 0;
        }
        // Without chosen sizes the input goes out byte by byte; otherwise the sizes are used in
        // rotation.
        std::size_t n = sizes_.empty() ? 1 : sizes_[turn_++ % sizes_.size()];
        // The last two bounds stop a block at the end of the input and at the failing point, so
        // next_ can't step over fail_at_ and the test for equality above is enough.
        n = std::min({n, size, bytes_.size() - next_, fail_at_ - next_});
        std::memcpy(data, bytes_.data() + next_, n);
        next_ += n;
        ended_ = n == 0;
        return n;
    }
    bool failed() const { return failed_; }

  private:
    std::string bytes_;
    std::vector<std::size_t> sizes_;
    std::size_t fail_at_;
    std::size_t next_ = 0;
    std::size_t turn_ = 0;
    bool failed_ = false;
    bool ended_ = false;
};

class Discard : public console::Sink {
  public:
    bool write(const char*, std::size_t, int&) override { return true; }
};

// The set is written out so that it depends neither on the locale nor on the sign of char.
bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string without_leading_space(std::string text) {
    std::size_t start = 0;
    while (start < text.size() && is_space(text[start])) {
        ++start;
    }
    return text.substr(start);
}

bool only_space(const std::string& text) {
    return without_leading_space(text).empty();
}

// The saturated value of a taken integer: an optional sign and digits.
console::Integer saturated(const std::string& number) {
    std::size_t i = 0;
    const bool negative = number[0] == '-';
    if (number[0] == '-' || number[0] == '+') {
        i = 1;
    }
    // Catches a lone sign, and an empty text too, for which number[0] is the string's own '\0'.
    require(i < number.size(), "integer read took no digit");
    std::int64_t magnitude = 0;
    for (; i < number.size(); ++i) {
        require(number[i] >= '0' && number[i] <= '9', "integer read took a non-digit");
        // The cap keeps the next multiplication within 64 bits however many digits follow, and
        // lies beyond both limits of Integer: 99999999999 stops at 4294967296 and is then clamped
        // to 2147483647, or to -2147483648 after a minus sign.
        magnitude = std::min<std::int64_t>(magnitude * 10 + (number[i] - '0'), 1LL << 32);
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    return static_cast<console::Integer>(
        std::clamp<std::int64_t>(value, std::numeric_limits<console::Integer>::min(),
                                 std::numeric_limits<console::Integer>::max()));
}

// Comparing bits tells -0 from +0, which == would not; NaNs match when their signs do, whatever
// their other bits.
bool same_real(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) {
        return std::isnan(a) && std::isnan(b) && std::signbit(a) == std::signbit(b);
    }
    std::uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Layout: field size, block-size count and sizes, the failing point, operation count and
    // operations, input.
    std::size_t at = 0;
    // Past the end it gives 0, so a short input still yields a complete set of choices.
    auto byte = [&]() -> std::size_t { return at < size ? data[at++] : 0; };
    // From 1 to 12; a field of 1 has room for the terminating zero alone.
    const std::size_t field = 1 + byte() % 12;
    std::vector<std::size_t> blocks(byte() % 4);
    for (auto& block : blocks) {
        block = 1 + byte() % 64;
    }
    // The lowest bit chooses whether the source fails, the others where: with 10 bytes of input,
    // 26 gives 13 % 11, a failure after 2 bytes, and 27 gives none.
    const std::size_t fail_choice = byte() * 256 + byte();
    std::string operations(byte() % 32, '\0');
    for (auto& operation : operations) {
        operation = static_cast<char>(byte());
    }
    const std::string input(reinterpret_cast<const char*>(data) + at, size - at);

    // Half the inputs fail at a point within them (or right at their end); the others do not.
    const std::size_t fail_at =
        fail_choice % 2 == 0 ? (fail_choice / 2) % (input.size() + 1) : std::string::npos;
    Blocks source(input, blocks, fail_at);
    Discard screen;
    console::Output prompts(screen);
    console::Input in(source, prompts);
    // All the operations share this buffer, so a text stays in it until a later read stores
    // another.
    std::vector<char> text(field + 1, '\x7F');
    text[field] = '\x55';  // a guard just past the field

    for (const char operation : operations) {
        const std::uint64_t before = in.position();
        // The source may already have failed while bytes it gave earlier still wait to be read.
        // Only once those are taken too must every further operation come back with nothing.
        const bool all_taken_before_failure = source.failed() && before == fail_at;
        // Starting from -1 shows whether a failed read really stored its 0.
        console::Integer integer = -1;
        console::Integer second = -1;
        float real = -1;
        bool took = false;
        // The cast comes first because a negative char would give a negative index; a byte of 11
        // chooses 'l'.
        char kind = "dfwlrxDF"[static_cast<unsigned char>(operation) % 8];
        switch (kind) {
            case 'd':
                took = in.read_integer(integer);
                break;
            case 'f':
                took = in.read_real(real);
                break;
            case 'w':
                took = in.read_word(text.data(), field);
                break;
            case 'l':
                took = in.read_line(text.data(), field);
                break;
            case 'r':
                took = in.read_rest_of_line(text.data(), field);
                break;
            case 'x':
                in.discard_pending();
                break;
            case 'D':
                // Counts as taken only if both values were read; the checks by kind further down
                // leave the two-value scans out.
                took = in.scan(integer, second) == 2;
                break;
            case 'F':
                took = in.scan(real, integer) == 2;
                break;
        }
        const std::uint64_t after = in.position();
        // This must hold before the substr below, which throws if it starts past the end of the
        // input.
        require(before <= after && after <= std::min(input.size(), fail_at),
                "a read took more than the source gave");
        // Checked both ways after each operation: the error shows as soon as the source has
        // failed, even with earlier bytes still waiting, and never before.
        require((in.error() == EIO) == source.failed(), "a failed read was not kept, or invented");
        require(!all_taken_before_failure || (after == before && !took),
                "a read after the failure took something");
        const std::string taken = input.substr(before, after - before);
        require(text[field] == '\x55', "a text was written past its field");
        if (kind == 'w' || kind == 'l' || kind == 'r') {
            const std::size_t length = std::strlen(text.data());
            require(length < field, "a text fills its field without a terminating zero");
            const std::string stored(text.data(), length);
            // The stored text must be one unbroken piece of what was taken. It may be shorter, as
            // strlen stops at a zero byte from the input, and an empty one passes.
            require(taken.find(stored) != std::string::npos, "a text holds bytes it did not take");
            if (kind == 'w') {
                for (const char c : stored) {
                    require(!is_space(c), "a word holds white space");
                }
            }
            require(stored.find('\n') == std::string::npos, "a text holds a line break");
        }
        if (kind == 'x' || kind == 'l') {
            const auto line_break = taken.find('\n');
            // A line break may only be the last byte taken: "ab\n" passes, "ab\nc" does not.
            require(line_break == std::string::npos || line_break + 1 == taken.size(),
                    "a discard or a line read went past a line break");
        }
        if (kind == 'r') {
            // Here the line break has to stay for the next operation, whereas a line read may take
            // it.
            require(taken.find('\n') == std::string::npos, "a rest-of-line read took a line break");
        }
        if ((kind == 'd' || kind == 'f' || kind == 'w') && !took) {
            // What doesn't fit must be left in place: an integer read at " -x" may take the space
            // but not the sign.
            require(only_space(taken), "a read that took nothing consumed more than white space");
            require(kind != 'd' || integer == 0, "a failed integer read did not store 0");
            require(kind != 'f' || same_real(real, 0.0f), "a failed real read did not store +0");
            require(kind != 'w' || text[0] == '\0', "a failed word read stored a text");
        }
        if (kind == 'd' && took) {
            require(integer == saturated(without_leading_space(taken)),
                    "an integer read stored another value than the digits it took");
        }
        if (kind == 'f' && took) {
            const std::string number = without_leading_space(taken);
            require(!number.empty(), "a real read took nothing but said it did");
            // The comparison is by bits, so a taken "-0" has to be stored as negative zero.
            require(same_real(real, std::strtof(number.c_str(), nullptr)),
                    "a real read stored another value than strtof of what it took");
        }
    }
    return 0;
}
