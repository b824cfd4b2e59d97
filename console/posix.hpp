// What the POSIX platform files share: the signals that stop the input or wake the line
// editor, the wait for input that either can cut short, and the line editor's parts.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <termios.h>

#include <csignal>
#include <cstddef>
#include <initializer_list>
#include <string>

#include "input.hpp"
#include "line_editor.hpp"
#include "output.hpp"

namespace console::platform::posix {

// The signal that asked the program to stop (a hang-up of its terminal or a request to
// terminate), or 0. It ends the input: the read that waits, or else the next one.
extern volatile std::sig_atomic_t stop_signal;
// Set by a signal after which the line editor draws again (a new size, a resumed program).
extern volatile std::sig_atomic_t woken;

// Every signal the program catches.
constexpr int kCaught[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH};

// Holds the signals back from this thread while it lives, so that what their handlers read
// changes in one step; `before` is the mask it found, for a wait that lets them through.
class HeldSignals {
  public:
    explicit HeldSignals(std::initializer_list<int> signals) {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : signals) {
            sigaddset(&held, signal);
        }
        pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    ~HeldSignals() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;
    const sigset_t* before() const { return &before_; }

  private:
    sigset_t before_;
};

enum class Wait { ready, timeout, stopped, awake };

// Waits up to `milliseconds` (-1: for ever) until standard input has bytes, an error or a
// hang-up to tell, or a signal stops the input or wakes the editor.
Wait wait_for_input(int milliseconds);

// After a read that found the terminal hung up: a moment's wait for the hang-up's own signal.
void await_hang_up_signal();
// Waits `milliseconds`, or less where a stop request comes; false once one has.
bool pause_for(int milliseconds);

// Installs `handler` for `signal`, unless the program was started with it ignored.
void catch_signal(int signal, void (*handler)(int), int flags);
// SIGHUP and SIGTERM set `stop_signal`.
void catch_stop_signals();
// A descriptor that becomes readable once a stop request has come, for a thread that holds
// every signal back; -1 where the system has none to give.
int stop_alarm_descriptor();

// Waits until `fd` can take bytes, or has an error to tell; false once a stop request has come.
bool wait_for_output(int fd);
// Writes all of `data` to `fd`, through send where it is a socket (which then never waits),
// waiting wherever it can't take more. False with the system's reason in `error`; once a stop
// request has come, a write that would wait gives up, its reason the signal's negative.
bool write_all(int fd, const char* data, std::size_t size, int& error, bool socket = false);

// The line editor, where standard input and output are one terminal set for line input with
// echo, that can move its cursor; otherwise null. It reads `raw`, the terminal's bytes, and
// decodes them from UTF-8 itself where `utf8`, so that every wait for more bytes is the one
// that signals cut short; `typed` is the same input converted, for a terminal found no
// longer set for editing when the first reply starts.
Source* editing_source(Source& raw, Source& typed, bool utf8, Output& out);

// Puts the terminal's settings back where the editor changed them.
void stop_editing();

// The editing mode: no echo, no line discipline, keys as they come. Taken only from settings
// for line input with echo, which `usual` receives; false, and nothing changed, otherwise.
bool enter_editing_mode(termios& usual);
void leave_editing_mode();
// Whether the program was resumed after a stop since the last call.
bool resumed();

// The screen of the reply being edited.
class EditingScreen {
  public:
    explicit EditingScreen(Output& out) : out_(out) {}
    // A new reply, after the prompt printed so far.
    void begin();
    void draw(const std::string& reply, std::size_t cursor);
    // The prompt's last line and the reply again, after a stop or a new size.
    void redraw(const std::string& reply, std::size_t cursor, bool after_a_stop);
    // The reply finished: the cursor on the next row.
    void enter(const std::string& reply);

  private:
    void show(const std::string& bytes);

    Output& out_;
    editing::Shown shown_;
    std::string prompt_;
    std::size_t start_ = 0;
    std::size_t width_ = 80;
};

}  // namespace console::platform::posix
