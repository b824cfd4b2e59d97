// The reads, the line bookkeeping and the number formatting of the console module.
#include "console.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <streambuf>

namespace console {
namespace {

constexpr int kEnd = std::char_traits<char>::eof();

bool is_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
bool is_digit(int c) {
    return c >= '0' && c <= '9';
}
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
        std::string text = negative ? "-" : "";
        text.append(digits_.data(), count_);
        std::int64_t power = scale_ + exponent;
        if (inexact_) {
            text += '1';  // lies strictly between the kept digits and their next step
            --power;
        }
        power = std::clamp(power, -kExponentClamp, kExponentClamp);
        text += 'e';
        text += std::to_string(power);
        return std::strtof(text.c_str(), nullptr);
    }

  private:
    std::array<char, kSignificant> digits_{};
    std::size_t count_ = 0;
    bool inexact_ = false;
    std::int64_t scale_ = 0;  // the value is digits × 10^scale
};

}  // namespace

Input::Input(std::streambuf& source, std::ostream& prompts)
    : source_(source), prompts_(prompts), block_(std::size_t{1} << 16) {}

// Takes from the source what it already holds, up to a block; only when it holds nothing is
// the output flushed and the next byte waited for.
bool Input::refill() {
    std::streamsize waiting = source_.in_avail();
    if (waiting <= 0) {
        prompts_.flush();
        if (source_.sgetc() == kEnd) {
            ended_ = true;
            return false;
        }
        waiting = std::max<std::streamsize>(source_.in_avail(), 1);
    }
    const auto wanted = std::min(waiting, static_cast<std::streamsize>(block_.size()));
    end_ = static_cast<std::size_t>(source_.sgetn(block_.data(), wanted));
    next_ = 0;
    if (end_ == 0) {
        ended_ = true;
    }
    return end_ > 0;
}

int Input::peek() {
    if (backed_ > 0) {
        return static_cast<unsigned char>(back_[backed_ - 1]);
    }
    if (next_ == end_ && (ended_ || !refill())) {
        return kEnd;
    }
    line_open_ = true;
    return static_cast<unsigned char>(block_[next_]);
}

int Input::get() {
    const int c = peek();
    if (c == kEnd) {
        return kEnd;
    }
    if (backed_ > 0) {
        --backed_;
    } else {
        ++next_;
    }
    ++position_;
    if (c == '\n') {
        line_open_ = false;
    }
    return c;
}

void Input::put_back(char c) {
    back_[backed_++] = c;
    --position_;
}

bool Input::skip_white_space() {
    while (is_space(peek())) {
        get();
    }
    return peek() != kEnd;
}

void Input::discard_pending() {
    while (line_open_) {
        const int c = get();
        if (c == kEnd) {
            return;
        }
    }
}

bool Input::read_integer(Integer& value) {
    value = 0;
    if (!skip_white_space()) {
        return false;
    }
    int sign = 0;
    if (peek() == '+' || peek() == '-') {
        sign = get();
    }
    if (!is_digit(peek())) {
        if (sign != 0) {
            put_back(static_cast<char>(sign));
        }
        return false;
    }
    constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<Integer>::max()} + 1;
    std::int64_t magnitude = 0;
    while (is_digit(peek())) {
        accumulate(magnitude, get() - '0', kLimit);
    }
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
        while (tentatives > 0) {
            put_back(tentative[--tentatives]);
        }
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

// Stores the characters up to the first one for which `stop` holds (or the end of input),
// keeping at most size - 1 of them; the stopping character is left pending.
template <class Stop>
bool Input::read_text(char* text, std::size_t size, Stop stop) {
    std::size_t kept = 0;
    bool took = false;
    for (int c = peek(); c != kEnd && !stop(c); c = peek()) {
        get();
        took = true;
        if (kept + 1 < size) {
            text[kept++] = static_cast<char>(c);
        }
    }
    text[kept] = '\0';
    return took;
}

bool Input::read_word(char* text, std::size_t size) {
    if (!skip_white_space()) {
        text[0] = '\0';
        return false;
    }
    return read_text(text, size, is_space);
}

bool Input::read_rest_of_line(char* text, std::size_t size) {
    return read_text(text, size, [](int c) { return c == '\n'; });
}

bool Input::read_line(char* text, std::size_t size) {
    const bool took = read_rest_of_line(text, size);
    return get() == '\n' || took;
}

Input& standard_input() {
    // Unsynchronised standard streams have buffers of their own, whose in_avail() tells
    // whether input is already waiting, so that a prompt needs no flush when nobody waits.
    static const bool unsynced = (std::ios::sync_with_stdio(false), true);
    static Input input(*std::cin.rdbuf(), std::cout);
    (void)unsynced;
    return input;
}

void write_standard_output(std::string_view text) {
    standard_input();
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size()));
}

Real to_real(double value) {
    // 2^128 - 2^103, halfway between the largest Real and 2^128: from here on the nearest
    // Real is infinity. (A conversion out of range is not left to the compiler.)
    constexpr double kOverflow = 0x1.ffffffp127;
    if (std::fabs(value) >= kOverflow) {
        const Real infinity = std::numeric_limits<Real>::infinity();
        return value > 0 ? infinity : -infinity;
    }
    return static_cast<Real>(value);
}

std::string decimal(Integer value) {
    std::array<char, 16> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return std::string(buffer.data(), result.ptr);
}

std::string fixed(Real value) {
    // The largest Real has 39 digits before the point.
    std::array<char, 64> buffer{};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(),
                                      static_cast<double>(value), std::chars_format::fixed, 6);
    return std::string(buffer.data(), result.ptr);
}

namespace detail {

std::string substitute(std::string_view pattern, const std::string* values, std::size_t count) {
    std::string text;
    std::size_t next = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const bool placeholder =
            pattern[i] == '%' && i + 1 < pattern.size() &&
            std::string_view("dfs").find(pattern[i + 1]) != std::string_view::npos;
        if (placeholder && next < count) {
            text += values[next++];
            ++i;
        } else {
            text += pattern[i];
        }
    }
    return text;
}

}  // namespace detail
}  // namespace console
