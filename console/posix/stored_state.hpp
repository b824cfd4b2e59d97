// What a file stored on POSIX systems holds while it is written: its descriptors, the
// permission bits it is given, and how much of it the disk was asked to take.
#pragma once

#include <cstdint>

namespace console::platform {

struct StoredState {
    int file = -1;                   // the file being written
    int earlier = -1;                // the file it replaces, while it is replaced
    unsigned mode = 0;               // the permission bits the new file is given
    bool mode_to_give_back = false;  // the file written in place keeps its bits at the end
    std::uint64_t written = 0;       // bytes written so far
    std::uint64_t written_back = 0;  // of those, the ones the disk was asked to take already
};

}  // namespace console::platform
