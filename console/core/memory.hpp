// Memory taken without exceptions: a block of plain objects, or null where it can't be had.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>

namespace console {

// Memory for `count` objects of a plain type, left uninitialised, or null where it can't be had.
// Unlike `new (std::nothrow)`, which makes an exception inside and ends the program where even
// that takes more memory than there is, it asks for nothing else.
template <class T>
struct Freed {
    void operator()(T* p) const { std::free(p); }
};
template <class T>
using Block = std::unique_ptr<T[], Freed<T>>;
template <class T>
Block<T> allocate(std::size_t count) {
    static_assert(std::is_trivial_v<T>, "left uninitialised");
    if (count > SIZE_MAX / sizeof(T)) {
        return nullptr;
    }
    return Block<T>(static_cast<T*>(std::malloc(count * sizeof(T))));
}

}  // namespace console
