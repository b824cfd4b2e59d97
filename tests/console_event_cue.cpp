// Linked into Tarvelo for a test at a Wine console: once a file "cerrar" appears in the working
// directory, a thread of its own calls the console's control handler with the close event, as
// Windows does when the console window is closed.
#include <windows.h>

#include "windows/events.hpp"

namespace {

DWORD WINAPI watch(void*) {
    while (GetFileAttributesW(L"cerrar") == INVALID_FILE_ATTRIBUTES) {
        Sleep(20);
    }
    console::platform::on_console_event(CTRL_CLOSE_EVENT);
    return 0;
}

const HANDLE watcher = CreateThread(nullptr, 0, watch, nullptr, 0, nullptr);

}  // namespace
