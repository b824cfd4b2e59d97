// What the POSIX platform files share: the signals that stop the input or wake the line
// editor, and the wait for input that either can cut short.
#pragma once

#include <csignal>

#include "console.hpp"

namespace console::platform::posix {

// The signal that asked the program to stop (a hang-up of its terminal or a request to
// terminate), or 0. It ends the input: the read that waits, or else the next one.
extern volatile std::sig_atomic_t stop_signal;
// Set by a signal after which the line editor draws again (a new size, a resumed program).
extern volatile std::sig_atomic_t woken;

enum class Wait { ready, timeout, stopped, awake };

// Waits up to `milliseconds` (-1: for ever) until standard input has bytes, an error or a
// hang-up to tell, or a signal stops the input or wakes the editor.
Wait wait_for_input(int milliseconds);

// Installs `handler` for `signal`, unless the program was started with it ignored.
void catch_signal(int signal, void (*handler)(int), int flags);

// The line editor over `typed`, where standard input and output are one terminal set for
// line input with echo, that can move its cursor; otherwise null.
Source* editing_source(Source& typed, Output& out);

// Puts the terminal's settings back where the editor changed them.
void stop_editing();

}  // namespace console::platform::posix
