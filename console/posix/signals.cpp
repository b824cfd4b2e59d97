// The signals that stop the program's input on POSIX systems, and every call on a standard
// stream that one of them must cut short: reads, writes, waits for a descriptor or a moment.
//
// A stop request (SIGHUP, SIGTERM) is caught without SA_RESTART, so that a read or a write
// waiting on the descriptor as it was given returns at once, and each such return looks at the
// stop. A request that comes just before such a call, after the look, is heard through a
// ticker: a timer whose signal (SIGALRM, also without SA_RESTART) comes again and again while
// the call lasts, each time cutting it short until the call sees the stop.
#include "posix/signals.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>

namespace console::platform::posix {

volatile std::sig_atomic_t stop_signal = 0;
volatile std::sig_atomic_t woken = 0;

namespace {

// How long after a stop request an output may still wait to take more: a reader that reads on
// gets the rest, one that stopped reading keeps the program no longer.
constexpr std::int64_t kGraceNanoseconds = 500 * 1000000LL;
std::atomic<std::int64_t> stop_deadline{0};  // set before stop_signal
static_assert(std::atomic<std::int64_t>::is_always_lock_free, "read by a signal handler");

// The ticker's period, and its first tick when a stop request finds a call under way.
constexpr std::int64_t kTickNanoseconds = 20 * 1000000LL;

// Whether a call that a stop must cut short is under way, and the ticker that does it. Where
// the system gives no timer of the program's own (a limit on pending signals of 0), the
// process's interval timer does the same.
volatile std::sig_atomic_t in_stream_call = 0;
volatile std::sig_atomic_t have_ticker = 0;
timer_t ticker{};

std::int64_t now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1000000000LL + t.tv_nsec;
}

// Once a stop request has come, the time left until its deadline; 0 once there is none.
std::int64_t nanoseconds_left() {
    return std::max<std::int64_t>(stop_deadline.load() - now(), 0);
}

timespec as_timespec(std::int64_t nanoseconds) {
    return {static_cast<time_t>(nanoseconds / 1000000000LL),
            static_cast<long>(nanoseconds % 1000000000LL)};
}

timeval as_timeval(std::int64_t nanoseconds) {
    return {static_cast<time_t>(nanoseconds / 1000000000LL),
            static_cast<suseconds_t>(nanoseconds % 1000000000LL / 1000)};
}

// Starts the ticker, its first tick `first` nanoseconds from now, then every kTickNanoseconds.
void start_ticker(std::int64_t first) {
    first = std::max<std::int64_t>(first, 1000);
    if (have_ticker != 0) {
        const itimerspec ticks{as_timespec(kTickNanoseconds), as_timespec(first)};
        timer_settime(ticker, 0, &ticks, nullptr);
    } else {
        const itimerval ticks{as_timeval(kTickNanoseconds), as_timeval(first)};
        setitimer(ITIMER_REAL, &ticks, nullptr);
    }
}

void stop_ticker() {
    if (have_ticker != 0) {
        const itimerspec none{};
        timer_settime(ticker, 0, &none, nullptr);
    } else {
        const itimerval none{};
        setitimer(ITIMER_REAL, &none, nullptr);
    }
}

// A call on a standard stream while it lasts. Once a stop request has come, the ticker runs
// from `first` nanoseconds on, so that a call that waits is cut short then; a request that
// comes during the call starts it itself.
class StreamCall {
  public:
    explicit StreamCall(std::int64_t first) {
        in_stream_call = 1;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (stop_signal != 0) {
            start_ticker(first);
        }
    }
    ~StreamCall() {
        in_stream_call = 0;
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (stop_signal != 0) {
            stop_ticker();
        }
    }
    StreamCall(const StreamCall&) = delete;
    StreamCall& operator=(const StreamCall&) = delete;
};

extern "C" void on_stop(int signal) {
    const int saved = errno;
    if (stop_signal == 0) {
        stop_deadline.store(now() + kGraceNanoseconds);
        stop_signal = signal;
    }
    // A call under way that had looked before the request came: the ticker cuts it short,
    // started with what a handler may call (the interval timer's way, a second from now).
    if (in_stream_call != 0) {
        if (have_ticker != 0) {
            const itimerspec ticks{as_timespec(kTickNanoseconds), as_timespec(kTickNanoseconds)};
            timer_settime(ticker, 0, &ticks, nullptr);
        } else {
            alarm(1);
        }
    }
    errno = saved;
}

// A tick only cuts the call under way short.
extern "C" void on_tick(int) {}

}  // namespace

// Every handler holds back every signal the program catches, so that none runs inside another
// and sees what that one is changing.
void catch_signal(int signal, void (*handler)(int), int flags) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    if (action.sa_handler != SIG_IGN) {
        action.sa_handler = handler;
        sigemptyset(&action.sa_mask);
        for (const int caught : kCaught) {
            sigaddset(&action.sa_mask, caught);
        }
        action.sa_flags = flags;
        sigaction(signal, &action, nullptr);
    }
}

namespace {

constexpr int kUndoSteps = 4;
void (*undo_steps[kUndoSteps])() = {};
volatile std::sig_atomic_t undo_count = 0;

extern "C" void on_interrupt(int signal) {
    const int count = undo_count;
    std::atomic_signal_fence(std::memory_order_acquire);
    for (int step = 0; step < count; ++step) {
        undo_steps[step]();
    }
    struct sigaction usual {};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    sigaction(signal, &usual, nullptr);
    raise(signal);  // delivered, and fatal, once this handler returns
}

}  // namespace

// A step is in its place before the count that shows it to the handler grows.
void undo_on_interrupt(void (*step)()) {
    for (int known = 0; known < undo_count; ++known) {
        if (undo_steps[known] == step) {
            return;
        }
    }
    if (undo_count == kUndoSteps) {
        return;  // more steps than the program has places that can be left changed
    }
    undo_steps[undo_count] = step;
    std::atomic_signal_fence(std::memory_order_release);
    undo_count = undo_count + 1;
    if (undo_count == 1) {
        catch_signal(SIGINT, on_interrupt, 0);
        catch_signal(SIGQUIT, on_interrupt, 0);
    }
}

// SIGHUP and SIGTERM end the input instead of the program, unless the program was started
// with them ignored (nohup). The ticker's signal is the program's own, whatever it was given.
void catch_stop_signals() {
    struct sigaction tick {};
    tick.sa_handler = on_tick;
    sigemptyset(&tick.sa_mask);
    sigaction(SIGALRM, &tick, nullptr);
    sigset_t alarm_signal;
    sigemptyset(&alarm_signal);
    sigaddset(&alarm_signal, SIGALRM);
    pthread_sigmask(SIG_UNBLOCK, &alarm_signal, nullptr);
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = SIGALRM;
    have_ticker = timer_create(CLOCK_MONOTONIC, &event, &ticker) == 0 ? 1 : 0;
    for (const int signal : {SIGHUP, SIGTERM}) {
        catch_signal(signal, on_stop, 0);
    }
}

// The signals are held back from the check of the flags until the wait, so none is missed
// between the two. Input that is there comes before a wake-up, so that no stream of signals
// can keep the editor from its keys.
Wait wait_for_input(int milliseconds) {
    const HeldSignals held{SIGHUP, SIGTERM, SIGWINCH, SIGCONT, SIGTSTP};
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const timespec limit{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    const timespec at_once{0, 0};
    int polled = 0;
    while (stop_signal == 0) {
        const timespec* wait = woken != 0 ? &at_once : milliseconds < 0 ? nullptr : &limit;
        polled = ppoll(&p, 1, wait, held.before());
        if (polled >= 0 || errno != EINTR) {
            break;
        }
    }
    if (stop_signal != 0) {
        return Wait::stopped;
    }
    if (polled != 0) {
        return Wait::ready;  // bytes, or an error or a hang-up to tell
    }
    return woken != 0 ? Wait::awake : Wait::timeout;
}

// A terminal hung up: the kernel wakes its reader before it sends the hang-up's SIGHUP, which
// is then waited for a moment, so that the reason given is the hang-up.
void await_hang_up_signal() {
    pause_for(200);
}

bool pause_for(int milliseconds) {
    const HeldSignals held{SIGHUP, SIGTERM};
    std::int64_t moment = std::int64_t{milliseconds} * 1000000LL;
    if (stop_signal != 0) {
        const std::int64_t left = nanoseconds_left();
        if (left == 0) {
            return false;
        }
        moment = std::min(moment, left);
    }
    const timespec wait = as_timespec(moment);
    ppoll(nullptr, 0, &wait, held.before());
    return true;
}

ssize_t read_input(char* data, std::size_t size, int& error) {
    const std::size_t part = std::min<std::size_t>(size, SSIZE_MAX);
    for (;;) {
        if (stop_signal != 0) {
            error = -stop_signal;
            return -1;
        }
        ssize_t got = 0;
        {
            const StreamCall call(0);
            got = ::read(STDIN_FILENO, data, part);
        }
        if (got >= 0) {
            return got;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            wait_for_input(-1);  // a descriptor given non-blocking
        } else if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
}

namespace {

// Waits until `fd` can take bytes, or has an error to tell; false once a stop request has come
// and its deadline passed.
bool wait_for_output(int fd) {
    const HeldSignals held{SIGHUP, SIGTERM};
    pollfd p{fd, POLLOUT, 0};
    for (;;) {
        timespec left{};
        const bool stopped = stop_signal != 0;
        if (stopped) {
            const std::int64_t rest = nanoseconds_left();
            if (rest == 0) {
                return false;
            }
            left = as_timespec(rest);
        }
        const int polled = ppoll(&p, 1, stopped ? &left : nullptr, held.before());
        if ((polled > 0 && p.revents != 0) || (polled < 0 && errno != EINTR)) {
            return true;  // the write tells what is wrong, if anything is
        }
    }
}

// The largest message sent to a socket that keeps messages apart; one it refuses as too long
// is sent again in halves.
constexpr std::size_t kLargestMessage = std::size_t{1} << 16;

}  // namespace

bool write_all(int fd, const char* data, std::size_t size, int& error, Writing how) {
    std::size_t message = kLargestMessage;
    while (size > 0) {
        std::size_t part = std::min<std::size_t>(size, SSIZE_MAX);
        ssize_t put = 0;
        if (how == Writing::file) {
            put = ::write(fd, data, part);
        } else if (how == Writing::write) {
            // A write that waits is cut short by a stop request, then at its deadline.
            const StreamCall call(nanoseconds_left());
            put = ::write(fd, data, part);
        } else {
            if (how == Writing::messages) {
                part = std::min(part, message);
            }
            put = send(fd, data, part, MSG_DONTWAIT | MSG_NOSIGNAL);
        }
        if (put > 0) {
            data += put;
            size -= static_cast<std::size_t>(put);
            continue;
        }
        const int failure = put == 0 ? EIO : errno;
        if (failure == EMSGSIZE && how == Writing::messages && message > 1) {
            message /= 2;
        } else if (failure == EAGAIN || failure == EWOULDBLOCK) {
            if (!wait_for_output(fd)) {
                error = -stop_signal;
                return false;
            }
        } else if (failure == EINTR) {
            if (how == Writing::write && stop_signal != 0 && nanoseconds_left() == 0) {
                error = -stop_signal;
                return false;
            }
        } else {
            error = failure;
            return false;
        }
    }
    return true;
}

}  // namespace console::platform::posix
