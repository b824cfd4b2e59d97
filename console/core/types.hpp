// The programs' numbers: what "%d" and "%f" read and print.
#pragma once

#include <cstdint>

namespace console {

using Integer = std::int32_t;
using Real = float;

}  // namespace console
