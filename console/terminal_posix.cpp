// Standard input and output on POSIX systems: the descriptors read and written directly,
// waiting out a descriptor left non-blocking, with UTF-8 at a terminal that declares it; a
// hang-up or a request to terminate ends the input.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

#include "encoding.hpp"
#include "platform.hpp"

namespace console::platform {
namespace {

// Which of descriptors 0, 1 and 2 were open when the program started. The number of a closed
// one is taken by /dev/null, so that no file the program opens (such as "notas.txt") becomes
// its standard input, output or error; the stream itself stays failed.
const std::array<bool, 3>& open_at_start() {
    static const std::array<bool, 3> open = [] {
        std::array<bool, 3> was{};
        for (int fd = 0; fd < 3; ++fd) {
            was[static_cast<std::size_t>(fd)] = fcntl(fd, F_GETFD) != -1 || errno != EBADF;
            if (!was[static_cast<std::size_t>(fd)]) {
                ::open("/dev/null", O_RDWR);
            }
        }
        return was;
    }();
    return open;
}

// Waits until `fd` is ready for `events`, or has an error or hang-up to tell.
void wait_for(int fd, short events) {
    pollfd p{fd, events, 0};
    while (poll(&p, 1, -1) < 0 && errno == EINTR) {
    }
}

// The signal that asked the program to stop (a hang-up of its terminal or a request to
// terminate), or 0. It ends the input: the read that waits, or else the next one.
volatile std::sig_atomic_t stop_signal = 0;

extern "C" void on_stop(int signal) {
    if (stop_signal == 0) {
        stop_signal = signal;
    }
}

// SIGHUP and SIGTERM end the input instead of the program, unless the program was started
// with them ignored (nohup). SA_RESTART keeps every other call as it is; the wait for input
// is a ppoll, which a signal always interrupts.
void catch_stop_signals() {
    for (const int signal : {SIGHUP, SIGTERM}) {
        struct sigaction action {};
        sigaction(signal, nullptr, &action);
        if (action.sa_handler != SIG_IGN) {
            action.sa_handler = on_stop;
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            sigaction(signal, &action, nullptr);
        }
    }
}

// Waits until standard input has bytes, an error or a hang-up to tell. False once a stop
// signal has come: the signals are held back from the check until the wait, so none is missed
// between the two.
bool wait_for_input() {
    sigset_t stops;
    sigset_t before;
    sigemptyset(&stops);
    sigaddset(&stops, SIGHUP);
    sigaddset(&stops, SIGTERM);
    sigprocmask(SIG_BLOCK, &stops, &before);
    pollfd p{STDIN_FILENO, POLLIN, 0};
    while (stop_signal == 0 && ppoll(&p, 1, nullptr, &before) < 0 && errno == EINTR) {
    }
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return stop_signal == 0;
}

// A terminal that was hung up reads as its end; only its failing requests (EIO, where a
// descriptor that is no terminal gives ENOTTY) tell the two apart.
bool hung_up(int fd) {
    termios settings{};
    return tcgetattr(fd, &settings) != 0 && errno == EIO;
}

class DescriptorSource : public Source {
  public:
    std::size_t read(char* data, std::size_t size, int& error) override {
        if (!open_at_start()[STDIN_FILENO]) {
            error = EBADF;
            return 0;
        }
        for (;;) {
            const ssize_t got = wait_for_input() ? ::read(STDIN_FILENO, data,
                                                          std::min<std::size_t>(size, SSIZE_MAX))
                                                 : 0;
            if (got > 0) {
                return static_cast<std::size_t>(got);
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                continue;
            }
            if (stop_signal != 0) {
                error = -stop_signal;
            } else if (got < 0) {
                error = errno;
            } else if (hung_up(STDIN_FILENO)) {
                error = EIO;
            }
            return 0;
        }
    }
    bool ready() override {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }
};

class DescriptorSink : public Sink {
  public:
    bool write(const char* data, std::size_t size, int& error) override {
        if (!open_at_start()[STDOUT_FILENO]) {
            error = EBADF;
            return false;
        }
        while (size > 0) {
            const ssize_t put =
                ::write(STDOUT_FILENO, data, std::min<std::size_t>(size, SSIZE_MAX));
            if (put > 0) {
                data += put;
                size -= static_cast<std::size_t>(put);
            } else if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                wait_for(STDOUT_FILENO, POLLOUT);
            } else if (put == 0 || errno != EINTR) {
                error = put == 0 ? EIO : errno;
                return false;
            }
        }
        return true;
    }
};

bool speaks_utf8(int fd) {
    termios settings{};
    return open_at_start()[static_cast<std::size_t>(fd)] && isatty(fd) == 1 &&
           tcgetattr(fd, &settings) == 0 && (settings.c_iflag & IUTF8) != 0;
}

}  // namespace

Source& standard_source() {
    catch_stop_signals();
    static DescriptorSource raw;
    static encoding::Utf8Source utf8(raw);
    if (speaks_utf8(STDIN_FILENO)) {
        return utf8;
    }
    return raw;
}

Sink& standard_sink() {
    // A reader that goes away and a file over the size limit are write errors to report,
    // not deaths of the program.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    static DescriptorSink raw;
    static encoding::Utf8Sink utf8(raw);
    if (speaks_utf8(STDOUT_FILENO)) {
        return utf8;
    }
    return raw;
}

void at_end(Output&, bool) {}

std::string describe(int reason) {
    return reason < 0 ? strsignal(-reason) : std::strerror(reason);
}

}  // namespace console::platform
