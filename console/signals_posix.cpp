// The signals that stop the program's input on POSIX systems, and every wait that one of them
// must cut short: for input, for a descriptor to take more bytes, for a moment.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>

#include "signals_posix.hpp"

namespace console::platform::posix {

volatile std::sig_atomic_t stop_signal = 0;
volatile std::sig_atomic_t woken = 0;

namespace {

// Readable once a stop request has come, for a thread that holds every signal back; -1 until a
// thread asks for it.
volatile std::sig_atomic_t stop_alarm = -1;

// How long after a stop request an output may still wait to take more: a reader that reads on
// gets the rest, one that stopped reading keeps the program no longer.
constexpr std::int64_t kGraceNanoseconds = 500 * 1000000LL;
std::atomic<std::int64_t> stop_deadline{0};  // set before stop_signal

std::int64_t now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return std::int64_t{t.tv_sec} * 1000000000LL + t.tv_nsec;
}

// Once a stop request has come, the time left until its deadline; false once there is none.
bool time_left(timespec& left) {
    const std::int64_t rest = stop_deadline.load() - now();
    if (rest <= 0) {
        return false;
    }
    left = {static_cast<time_t>(rest / 1000000000LL), static_cast<long>(rest % 1000000000LL)};
    return true;
}

extern "C" void on_stop(int signal) {
    if (stop_signal == 0) {
        const int saved = errno;
        stop_deadline.store(now() + kGraceNanoseconds);
        errno = saved;
        stop_signal = signal;
    }
    if (stop_alarm >= 0) {
        const int saved = errno;
        const std::uint64_t one = 1;
        if (write(stop_alarm, &one, sizeof one) < 0) {
            // Already readable: its counter is full.
        }
        errno = saved;
    }
}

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

// SIGHUP and SIGTERM end the input instead of the program, unless the program was started
// with them ignored (nohup). SA_RESTART keeps every other call as it is: every wait that a
// stop must cut short is a ppoll, which a signal always interrupts.
void catch_stop_signals() {
    for (const int signal : {SIGHUP, SIGTERM}) {
        catch_signal(signal, on_stop, SA_RESTART);
    }
}

int stop_alarm_descriptor() {
    if (stop_alarm < 0) {
        const HeldSignals held{SIGHUP, SIGTERM};  // the handler sees no half-made descriptor
        stop_alarm = eventfd(stop_signal != 0 ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    return stop_alarm;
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
    timespec moment{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    timespec left{};
    if (stop_signal != 0) {
        if (!time_left(left)) {
            return false;
        }
        if (left.tv_sec < moment.tv_sec ||
            (left.tv_sec == moment.tv_sec && left.tv_nsec < moment.tv_nsec)) {
            moment = left;
        }
    }
    ppoll(nullptr, 0, &moment, held.before());
    return true;
}

// A thread that holds every signal back is woken by the stop alarm instead. Once a stop request
// has come, the wait lasts until its deadline at most.
bool wait_for_output(int fd) {
    const HeldSignals held{SIGHUP, SIGTERM};
    pollfd p[2] = {{fd, POLLOUT, 0}, {stop_alarm, POLLIN, 0}};
    for (;;) {
        timespec left{};
        const bool stopped = stop_signal != 0;
        if (stopped && !time_left(left)) {
            return false;
        }
        // The alarm stays readable once it has rung: only the time is watched then.
        const nfds_t watched = !stopped && p[1].fd >= 0 ? 2 : 1;
        const int polled = ppoll(p, watched, stopped ? &left : nullptr, held.before());
        if ((polled > 0 && p[0].revents != 0) || (polled < 0 && errno != EINTR)) {
            return true;  // the write tells what is wrong, if anything is
        }
    }
}

bool write_all(int fd, const char* data, std::size_t size, int& error, bool socket) {
    while (size > 0) {
        const std::size_t part = std::min<std::size_t>(size, SSIZE_MAX);
        const ssize_t put =
            socket ? send(fd, data, part, MSG_DONTWAIT | MSG_NOSIGNAL) : ::write(fd, data, part);
        if (put > 0) {
            data += put;
            size -= static_cast<std::size_t>(put);
        } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_for_output(fd)) {
                error = -stop_signal;
                return false;
            }
        } else if (put == 0 || errno != EINTR) {
            error = put == 0 ? EIO : errno;
            return false;
        }
    }
    return true;
}

}  // namespace console::platform::posix
