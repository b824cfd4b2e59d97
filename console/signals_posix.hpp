// The signals that stop the input or wake the line editor, and the waits that they cut short:
// for input, for output to be taken, for a moment.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <csignal>
#include <cstddef>
#include <initializer_list>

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

}  // namespace console::platform::posix
