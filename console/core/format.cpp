// The formatting's out-of-line parts: "%f" and the texts of a number, and the rounding of a
// double to a Real.
#include "core/format.hpp"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace console {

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

char* detail::put(char* p, Real value) {
    // The C library's exact digits, with the sign put here: not every C library shows that of
    // a NaN.
    char* const end = p + most(value);
    if (std::signbit(value)) {
        *p++ = '-';
    }
    const int size = std::snprintf(p, static_cast<std::size_t>(end - p), "%.6f",
                                   std::fabs(static_cast<double>(value)));
    return p + size;
}

void detail::wrong_placeholders(std::size_t expected, std::string_view pattern) {
    std::fprintf(stderr, "console::Pattern<%zu>(\"%.*s\"): not %zu placeholders\n", expected,
                 static_cast<int>(pattern.size()), pattern.data(), expected);
    std::abort();
}

std::string decimal(Integer value) {
    return format("%d", value);
}

std::string fixed(Real value) {
    return format("%f", value);
}

}  // namespace console
