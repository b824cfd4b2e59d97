// The Windows console's control handler, which tests may call as Windows would.
#pragma once

#include <windows.h>

namespace console::platform {

BOOL WINAPI on_console_event(DWORD event);

}  // namespace console::platform
