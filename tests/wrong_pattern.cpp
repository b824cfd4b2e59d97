// Must not compile: a constexpr Pattern with another number of placeholders than its type says.
#include "core/format.hpp"

constexpr console::Pattern<1> kTwo{"%d y %d"};
