// What a file stored on Windows holds while it is written: its handle, the new file's name,
// and what the earlier file had.
#pragma once

#include <windows.h>

#include <string>

namespace console::platform {

struct StoredState {
    HANDLE file = INVALID_HANDLE_VALUE;  // the file being written
    std::string new_name;                // empty while the file itself is written
    // The earlier file's attributes (hidden, archive and the like), for the new one; or none.
    DWORD earlier_attributes = INVALID_FILE_ATTRIBUTES;
    bool earlier_absent = false;
};

}  // namespace console::platform
