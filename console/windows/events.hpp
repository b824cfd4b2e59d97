// What the Windows platform files share: the console's close events (the handler, which tests
// may call as Windows would, and what the waits it ends look at), and the reasons that are the
// system's own errors.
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

// A failed call's reason, in the system's own words; a call that failed without saying why is a
// fault of the device.
int failure_reason();

// The console event that closed the window, logged off or shut down, or 0. It ends the input.
extern volatile LONG stop_event;
// The thread that reads standard input, whose waiting read the event cancels.
extern HANDLE reading_thread;
// Set once the program has finished with its console; only then may Windows end it.
extern volatile LONG finished;
// Signalled with the event, for the waits that it ends.
extern const HANDLE stop_signal;

// The milliseconds that a write may still wait after the event: what is left of the half
// second after it, and never less than a tenth, in which a pipe that takes its bytes does.
DWORD grace_left();
// The reason for a read that the event cut short, or `otherwise`.
int stopped_or(int otherwise);

}  // namespace console::platform
