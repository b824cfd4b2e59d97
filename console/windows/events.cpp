// The console's close, logoff and shutdown events: what they set, and the handler that sets it.
#include <windows.h>

#include <algorithm>

#include "windows/events.hpp"

namespace console::platform {

int failure_reason() {
    const DWORD error = GetLastError();
    return system_error(error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error);
}

volatile LONG stop_event = 0;
HANDLE reading_thread = nullptr;
volatile LONG finished = 0;
const HANDLE stop_signal = CreateEventW(nullptr, TRUE, FALSE, nullptr);

namespace {

// When the event came.
volatile LONG64 stop_tick = 0;

}  // namespace

DWORD grace_left() {
    const LONG64 left = stop_tick + 500 - static_cast<LONG64>(GetTickCount64());
    return left > 100 ? static_cast<DWORD>(left) : 100;
}

int stopped_or(int otherwise) {
    return stop_event != 0 ? -static_cast<int>(stop_event) : otherwise;
}

// The close, logoff and shutdown events cancel the waiting read, again and again until the
// program has finished (a read may only just be starting), and return once it has, or after a
// bound well inside the five seconds that Windows waits. The program then ends with its own
// status before the system would end it.
BOOL WINAPI on_console_event(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        // The usual effect, taken here: Windows' own handler ends the program with this status,
        // Wine's with 0, which would say that the run succeeded.
        ExitProcess(STATUS_CONTROL_C_EXIT);
    }
    if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
        return FALSE;
    }
    if (InterlockedCompareExchange(&stop_event, static_cast<LONG>(event), 0) == 0) {
        stop_tick = static_cast<LONG64>(GetTickCount64());
        SetEvent(stop_signal);
    }
    const ULONGLONG deadline = GetTickCount64() + 3000;
    while (finished == 0 && GetTickCount64() < deadline) {
        CancelSynchronousIo(reading_thread);
        Sleep(20);
    }
    Sleep(static_cast<DWORD>(std::min<ULONGLONG>(1000, deadline + 1000 - GetTickCount64())));
    return TRUE;
}

}  // namespace console::platform
