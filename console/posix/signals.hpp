// The signals that stop the input or wake the line editor, and the calls on the standard
// streams that a stop cuts short: reads, writes, waits for either, waits for a moment.
#pragma once

#include <pthread.h>
#include <signal.h>
#include <sys/types.h>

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
constexpr int kCaught[] = {SIGHUP, SIGTERM, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH, SIGALRM};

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
// The one list of what a Ctrl-C or Ctrl-\ undoes before the program ends with that signal, as
// it would have without a handler: each step a function of async-signal-safe calls that undoes
// what is there to undo (the terminal's mode, a new file), run in the order added. The
// handler is there from the first step on, unless the program was started with them ignored.
void undo_on_interrupt(void (*step)());
// SIGHUP and SIGTERM set `stop_signal` and cut short the stream call they find waiting.
void catch_stop_signals();

// One read of standard input as it was given: its bytes, 0 at its end, or -1 with the
// system's reason in `error` (the signal's negative once a stop request has come).
ssize_t read_input(char* data, std::size_t size, int& error);

// How a descriptor takes bytes: written where no write waits but for a descriptor made
// non-blocking (a file, a FIFO opened so); written where a write may wait (a pipe, a terminal,
// a device); sent without waiting, as one stream of bytes; or sent without waiting in messages
// of a size the socket takes.
enum class Writing { file, write, stream, messages };

// Writes all of `data` to `fd`, waiting wherever it can't take more. False with the system's
// reason in `error`; once a stop request has come, a write still waiting at its deadline gives
// up, its reason the signal's negative.
bool write_all(int fd, const char* data, std::size_t size, int& error, Writing how = Writing::file);

}  // namespace console::platform::posix
