// libFuzzer target for the console module. The fuzzer's bytes choose a field size, the sizes
// of the blocks in which the source hands out its bytes, a sequence of reads and discards,
// and the input; every operation is checked against what it took from the input.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "console.hpp"

namespace {

// Hands out the input in blocks of chosen sizes, saying nothing of what is still waiting.
class Blocks : public std::streambuf {
  public:
    Blocks(std::string bytes, std::vector<std::size_t> sizes)
        : bytes_(std::move(bytes)), sizes_(std::move(sizes)) {}

  protected:
    int_type underflow() override {
        if (gptr() < egptr()) {
            return traits_type::to_int_type(*gptr());
        }
        if (next_ == bytes_.size()) {
            return traits_type::eof();
        }
        std::size_t size = sizes_.empty() ? 1 : sizes_[turn_++ % sizes_.size()];
        size = std::min(size, bytes_.size() - next_);
        char* start = &bytes_[next_];
        next_ += size;
        setg(start, start, start + size);
        return traits_type::to_int_type(*gptr());
    }

  private:
    std::string bytes_;
    std::vector<std::size_t> sizes_;
    std::size_t next_ = 0;
    std::size_t turn_ = 0;
};

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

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
    require(i < number.size(), "integer read took no digit");
    std::int64_t magnitude = 0;
    for (; i < number.size(); ++i) {
        require(number[i] >= '0' && number[i] <= '9', "integer read took a non-digit");
        magnitude = std::min<std::int64_t>(magnitude * 10 + (number[i] - '0'), 1LL << 32);
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    return static_cast<console::Integer>(
        std::clamp<std::int64_t>(value, std::numeric_limits<console::Integer>::min(),
                                 std::numeric_limits<console::Integer>::max()));
}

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
    // Layout: field size, block-size count and sizes, operation count and operations, input.
    std::size_t at = 0;
    auto byte = [&]() -> std::size_t { return at < size ? data[at++] : 0; };
    const std::size_t field = 1 + byte() % 12;
    std::vector<std::size_t> blocks(byte() % 4);
    for (auto& block : blocks) {
        block = 1 + byte() % 64;
    }
    std::string operations(byte() % 32, '\0');
    for (auto& operation : operations) {
        operation = static_cast<char>(byte());
    }
    const std::string input(reinterpret_cast<const char*>(data) + at, size - at);

    Blocks source(input, blocks);
    std::ostringstream prompts;
    console::Input in(source, prompts);
    std::vector<char> text(field + 1, '\x7F');
    text[field] = '\x55';  // a guard just past the field

    for (const char operation : operations) {
        const std::uint64_t before = in.position();
        console::Integer integer = -1;
        console::Integer second = -1;
        float real = -1;
        bool took = false;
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
                took = in.scan(integer, second) == 2;
                break;
            case 'F':
                took = in.scan(real, integer) == 2;
                break;
        }
        const std::uint64_t after = in.position();
        require(before <= after && after <= input.size(), "a read took more than the input holds");
        const std::string taken = input.substr(before, after - before);
        require(text[field] == '\x55', "a text was written past its field");
        if (kind == 'w' || kind == 'l' || kind == 'r') {
            const std::size_t length = std::strlen(text.data());
            require(length < field, "a text fills its field without a terminating zero");
            const std::string stored(text.data(), length);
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
            require(line_break == std::string::npos || line_break + 1 == taken.size(),
                    "a discard or a line read went past a line break");
        }
        if (kind == 'r') {
            require(taken.find('\n') == std::string::npos, "a rest-of-line read took a line break");
        }
        if ((kind == 'd' || kind == 'f' || kind == 'w') && !took) {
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
            require(same_real(real, std::strtof(number.c_str(), nullptr)),
                    "a real read stored another value than strtof of what it took");
        }
    }
    return 0;
}
