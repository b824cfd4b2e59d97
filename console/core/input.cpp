// The reads that the block's fast paths leave: numbers and texts byte by byte, across refills,
// with real numbers rounded correctly however many digits they have.
#include "core/input.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace console {
namespace {

using detail::find_line_break;
using detail::is_digit;
using detail::is_space;

int lower(int c) {
    return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
}

// Adds a digit to a count that stops growing past `cap`, so that no digit string, however
// long, can overflow it.
template <class T>
void accumulate(T& value, int digit, T cap) {
    if (value <= cap) {
        value = static_cast<T>(value * 10 + digit);
    }
}

// The decimal digits of a real number, kept in bounded memory: the first kSignificant
// significant digits exactly, and whether any nonzero digit was dropped after them. That is
// enough to round any decimal correctly to a float, whose halfway points have fewer digits.
class DecimalDigits {
  public:
    static constexpr std::size_t kSignificant = 200;
    static constexpr std::int64_t kScaleCap = std::int64_t{1} << 50;

    void whole(int c) {
        if (count_ == 0 && c == '0') {
            return;
        }
        if (count_ < kSignificant) {
            digits_[count_++] = static_cast<char>(c);
        } else {
            inexact_ = inexact_ || c != '0';
            scale_ = std::min(scale_ + 1, kScaleCap);
        }
    }

    void fraction(int c) {
        if (count_ == 0 && c == '0') {
            scale_ = std::max(scale_ - 1, -kScaleCap);
        } else if (count_ < kSignificant) {
            digits_[count_++] = static_cast<char>(c);
            scale_ = std::max(scale_ - 1, -kScaleCap);
        } else {
            inexact_ = inexact_ || c != '0';
        }
    }

    // The Real nearest to sign × digits × 10^(scale + exponent).
    Real value(bool negative, std::int64_t exponent) const {
        if (count_ == 0) {
            return negative ? -0.0f : 0.0f;
        }
        // Far beyond the float range either way, so the clamp changes no result.
        constexpr std::int64_t kExponentClamp = 100000;
        // The sign, the digits, the one past them, and "e" with the exponent: no memory taken.
        std::array<char, kSignificant + 16> text{};
        std::size_t size = 0;
        if (negative) {
            text[size++] = '-';
        }
        std::memcpy(text.data() + size, digits_.data(), count_);
        size += count_;
        std::int64_t power = scale_ + exponent;
        if (inexact_) {
            text[size++] = '1';  // lies strictly between the kept digits and their next step
            --power;
        }
        power = std::clamp(power, -kExponentClamp, kExponentClamp);
        std::snprintf(text.data() + size, text.size() - size, "e%lld",
                      static_cast<long long>(power));
        return std::strtof(text.data(), nullptr);
    }

  private:
    std::array<char, kSignificant> digits_{};
    std::size_t count_ = 0;
    bool inexact_ = false;
    std::int64_t scale_ = 0;  // the value is digits × 10^scale
};

}  // namespace

Input::Input(Source& source, Output& prompts)
    : source_(source), prompts_(prompts), next_(start()), end_(start()) {}

// Takes the next block from the source. Only when the source has nothing waiting is the
// output flushed, since only then could the program wait.
bool Input::refill() {
    if (ended_) {
        return false;
    }
    if (!source_.ready()) {
        prompts_.flush();
    }
    const std::size_t got = source_.read(start(), kBlock, error_);
    if (got == 0) {
        ended_ = true;
        return false;
    }
    block_position_ += static_cast<std::uint64_t>(end_ - start());
    next_ = start();
    end_ = start() + std::min(got, kBlock);
    return true;
}

int Input::peek() {
    if (!available()) {
        return -1;
    }
    line_open_ = true;
    return static_cast<unsigned char>(*next_);
}

int Input::get() {
    const int c = peek();
    if (c >= 0) {
        ++next_;
        line_open_ = c != '\n';
    }
    return c;
}

// Gives back the last bytes a read took. They were taken after the last refill or are at
// most a sign, a point or "infinity" before it, so they fit back into the block's headroom.
void Input::put_back(const char* bytes, std::size_t count) {
    while (count > 0 && next_ > block_.data()) {
        *--next_ = bytes[--count];
    }
}

bool Input::skip_white_space() {
    while (available()) {
        line_open_ = true;
        char* p = next_;
        while (p != end_ && is_space(*p)) {
            ++p;
        }
        next_ = p;
        if (p != end_) {
            return true;
        }
        line_open_ = p[-1] != '\n';
    }
    return false;
}

void Input::discard_rest_of_line() {
    // Mostly the line break is in the block's next sixteen bytes.
    for (std::ptrdiff_t at = 0; line_open_ && at < 16 && end_ - next_ - at >= 8; at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, next_ + at, 8);
        if (const std::uint64_t zeros = detail::zero_bytes(word ^ (detail::kOnes * '\n'))) {
            next_ += at + __builtin_ctzll(zeros) / 8 + 1;
            line_open_ = false;
            return;
        }
    }
    discard_rest_of_long_line();
}

void Input::discard_rest_of_long_line() {
    while (line_open_ && available()) {
        char* line_break = find_line_break(next_, end_);
        if (line_break != end_) {
            next_ = line_break + 1;
            line_open_ = false;
            return;
        }
        next_ = end_;
    }
}

bool Input::read_integer_slowly(Integer& value) {
    value = 0;
    if (!skip_white_space()) {
        return false;
    }
    const char sign = *next_;
    const bool signed_number = sign == '+' || sign == '-';
    if (signed_number) {
        ++next_;
    }
    if (!is_digit(peek())) {
        if (signed_number) {
            put_back(&sign, 1);
        }
        return false;
    }
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<Integer>::max()} + 1;
    std::int64_t magnitude = 0;
    do {
        char* p = next_;
        while (p != end_ && is_digit(*p)) {
            accumulate(magnitude, *p++ - '0', kLimit);
        }
        next_ = p;
    } while (next_ == end_ && available());
    if (sign == '-') {
        value = static_cast<Integer>(-std::min(magnitude, kLimit));
    } else {
        value = static_cast<Integer>(std::min(magnitude, kLimit - 1));
    }
    return true;
}

// Takes the longest run of characters that can continue a number, and stores the value of
// the longest valid number within it ("1ex" takes "1e" and stores 1). When the run holds no
// valid number at all ("-.", "+in"), every character taken is given back.
bool Input::read_real(Real& value) {
    value = 0.0f;
    if (!skip_white_space()) {
        return false;
    }
    // Until the first digit is taken, the characters taken may have to be given back.
    std::array<char, 16> tentative{};
    std::size_t tentatives = 0;
    auto take_tentatively = [&] { tentative[tentatives++] = static_cast<char>(get()); };
    auto give_back = [&] {
        put_back(tentative.data(), tentatives);
        return false;
    };

    bool negative = false;
    if (peek() == '+' || peek() == '-') {
        negative = peek() == '-';
        take_tentatively();
    }
    if (lower(peek()) == 'i' || lower(peek()) == 'n') {
        const std::string_view word = lower(peek()) == 'i' ? "infinity" : "nan";
        std::size_t matched = 0;
        while (matched < word.size() && lower(peek()) == word[matched]) {
            take_tentatively();
            ++matched;
        }
        if (matched < 3) {
            return give_back();
        }
        const Real magnitude = word[0] == 'i' ? std::numeric_limits<Real>::infinity()
                                              : std::numeric_limits<Real>::quiet_NaN();
        value = std::copysign(magnitude, negative ? -1.0f : 1.0f);
        return true;
    }

    DecimalDigits digits;
    bool any_digit = false;
    while (is_digit(peek())) {
        digits.whole(get());
        any_digit = true;
    }
    if (peek() == '.') {
        take_tentatively();
        while (is_digit(peek())) {
            digits.fraction(get());
            any_digit = true;
        }
    }
    if (!any_digit) {
        return give_back();
    }
    std::int64_t exponent = 0;
    if (lower(peek()) == 'e') {
        get();
        bool exponent_negative = false;
        if (peek() == '+' || peek() == '-') {
            exponent_negative = get() == '-';
        }
        while (is_digit(peek())) {
            accumulate(exponent, get() - '0', DecimalDigits::kScaleCap);
        }
        if (exponent_negative) {
            exponent = -exponent;
        }
    }
    value = digits.value(negative, exponent);
    return true;
}

// Stores the bytes before the first one that `stop` finds (or the end of input), keeping at
// most size - 1 of them; the stopping byte is left pending.
template <class Stop>
bool Input::read_text(char* text, std::size_t size, Stop stop) {
    std::size_t kept = 0;
    bool took = false;
    while (available()) {
        line_open_ = true;
        char* p = stop(next_, end_);
        const auto length = static_cast<std::size_t>(p - next_);
        const std::size_t copied = std::min(length, size - 1 - kept);
        std::memcpy(text + kept, next_, copied);
        kept += copied;
        took = took || length > 0;
        next_ = p;
        if (p != end_) {
            break;
        }
    }
    text[kept] = '\0';
    return took;
}

bool Input::read_word_slowly(char* text, std::size_t size) {
    if (!skip_white_space()) {
        text[0] = '\0';
        return false;
    }
    return read_text(text, size, [](char* p, char* end) {
        while (p != end && !is_space(*p)) {
            ++p;
        }
        return p;
    });
}

bool Input::read_rest_of_line_slowly(char* text, std::size_t size) {
    return read_text(text, size, find_line_break);
}

bool Input::read_line(char* text, std::size_t size) {
    const bool took = read_rest_of_line(text, size);
    return get() == '\n' || took;
}

}  // namespace console
