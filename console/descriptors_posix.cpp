// Standard input, output and error as descriptors: read and written directly, waiting out a
// descriptor left non-blocking, a hang-up or a request to terminate ending the input.
#include "descriptors_posix.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>

#include "signals_posix.hpp"

namespace console::platform::posix {
namespace {

// A terminal that was hung up reads as its end; only its failing requests (EIO, where a
// descriptor that is no terminal gives ENOTTY) tell the two apart.
bool hung_up(int fd) {
    termios settings{};
    return tcgetattr(fd, &settings) != 0 && errno == EIO;
}

// Whether standard input is a pipe or a file, whose bytes no other reader (a terminal's other
// programs) takes between a look and a read.
bool pipe_or_file() {
    const mode_t mode = status_of(STDIN_FILENO).st_mode;
    return S_ISFIFO(mode) || S_ISREG(mode);
}

}  // namespace

bool open_at_start(int fd) {
    static const std::array<bool, 3> open = [] {
        std::array<bool, 3> was{};
        for (int standard = 0; standard < 3; ++standard) {
            const auto at = static_cast<std::size_t>(standard);
            was[at] = fcntl(standard, F_GETFD) != -1 || errno != EBADF;
            if (!was[at]) {
                ::open("/dev/null", O_RDWR);
            }
        }
        return was;
    }();
    return open[static_cast<std::size_t>(fd)];
}

const struct stat& status_of(int fd) {
    static const std::array<struct stat, 3> statuses = [] {
        std::array<struct stat, 3> found{};
        for (int standard = 0; standard < 3; ++standard) {
            const auto at = static_cast<std::size_t>(standard);
            if (!open_at_start(standard) || fstat(standard, &found[at]) != 0) {
                found[at] = {};
            }
        }
        return found;
    }();
    return statuses[static_cast<std::size_t>(fd)];
}

bool terminal(int fd) {
    static const std::array<bool, 3> terminals = [] {
        std::array<bool, 3> found{};
        for (int standard = 0; standard < 3; ++standard) {
            found[static_cast<std::size_t>(standard)] =
                S_ISCHR(status_of(standard).st_mode) && isatty(standard) == 1;
        }
        return found;
    }();
    return terminals[static_cast<std::size_t>(fd)];
}

OutputDescriptor::~OutputDescriptor() {
    if (own_ >= 0) {
        close(own_);
    }
}

bool OutputDescriptor::write(const char* data, std::size_t size, int& error) {
    if (!open_at_start(fd_)) {
        error = EBADF;
        return false;
    }
    if (!prepared_) {
        prepare();
    }
    return write_all(own_ >= 0 ? own_ : fd_, data, size, error, socket_);
}

void OutputDescriptor::prepare() {
    prepared_ = true;
    const mode_t mode = status_of(fd_).st_mode;
    socket_ = S_ISSOCK(mode);
    const int flags = S_ISFIFO(mode) || terminal(fd_) ? fcntl(fd_, F_GETFL) : -1;
    if (flags >= 0 && (flags & O_NONBLOCK) == 0) {
        // Where the system can't open it anew (no /proc, a pipe of another user's, a pipe
        // whose reader has gone), writes wait as the descriptor does.
        char path[32];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd_);
        own_ = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
}

std::size_t DescriptorSource::read(char* data, std::size_t size, int& error) {
    if (!open_at_start(STDIN_FILENO)) {
        error = EBADF;
        return 0;
    }
    for (;;) {
        // Bytes that `ready` has just seen in a pipe or a file are read at once: the read can't
        // wait, so it needs no wait that a stop signal could cut short. (A wake-up is the line
        // editor's, which reads only once input is there.)
        const bool at_once = std::exchange(seen_ready_, false) && stop_signal == 0;
        const ssize_t got = at_once || wait_for_input(-1) != Wait::stopped
                                ? ::read(STDIN_FILENO, data, std::min<std::size_t>(size, SSIZE_MAX))
                                : 0;
        if (got > 0) {
            return static_cast<std::size_t>(got);
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
            continue;
        }
        const int failure = got < 0 ? errno : 0;
        if (stop_signal == 0 && (failure == EIO || (got == 0 && hung_up(STDIN_FILENO)))) {
            await_hang_up_signal();
        }
        if (stop_signal != 0) {
            error = -stop_signal;
        } else if (got < 0) {
            error = failure;
        } else if (hung_up(STDIN_FILENO)) {
            error = EIO;
        }
        return 0;
    }
}

bool DescriptorSource::ready() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    const bool ready = poll(&p, 1, 0) > 0;
    seen_ready_ = ready && pipe_or_file();
    return ready;
}

}  // namespace console::platform::posix
