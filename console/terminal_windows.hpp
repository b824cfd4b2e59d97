// What the Windows platform files share: the console's control handler, which tests may call
// as Windows would, and the reasons that are the system's own errors.
#pragma once

#include <windows.h>

namespace console::platform {

BOOL WINAPI on_console_event(DWORD event);

// A reason that `describe` words as the system does (FormatMessageW), for the errors of the
// Win32 file calls; the C runtime's errno values stay below it.
constexpr int kSystemError = 1 << 20;
inline int system_error(DWORD error) {
    return kSystemError + static_cast<int>(error & 0xFFFFF);
}

}  // namespace console::platform
