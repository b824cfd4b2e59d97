// Standard input, output and error as descriptors: read and written as they were given,
// waiting out a descriptor left non-blocking, a hang-up or a request to terminate ending the
// input.
#include "posix/descriptors.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <utility>

#include "posix/signals.hpp"

namespace console::platform::posix {
namespace {

// A terminal that was hung up reads as its end; only its failing requests (EIO, where a
// descriptor that is no terminal gives ENOTTY) tell the two apart.
bool hung_up(int fd) {
    termios settings{};
    return tcgetattr(fd, &settings) != 0 && errno == EIO;
}

}  // namespace

bool open_at_start(int fd) {
    // Runs once, at the first call. open takes the lowest free number, so going upwards puts
    // /dev/null exactly at the closed one: with 1 and 2 closed, the first open gives 1 and the
    // next gives 2. `was` is noted before that, so it still says closed.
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
            // Asking open_at_start first keeps a closed descriptor's status all zero; fstat alone
            // would describe the /dev/null that took its number.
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
            // An all-zero status is no character device, so isatty isn't asked about a descriptor
            // closed at the start.
            found[static_cast<std::size_t>(standard)] =
                S_ISCHR(status_of(standard).st_mode) && isatty(standard) == 1;
        }
        return found;
    }();
    return terminals[static_cast<std::size_t>(fd)];
}

bool OutputDescriptor::write(const char* data, std::size_t size, int& error) {
    // /dev/null now holds the number and would swallow the bytes as if written, so the failure is
    // reported here.
    if (!open_at_start(fd_)) {
        error = EBADF;
        return false;
    }
    // The way of writing is chosen at the first write and kept. Whatever is neither a file nor a
    // socket stays with Writing::write.
    if (!prepared_) {
        prepared_ = true;
        const mode_t mode = status_of(fd_).st_mode;
        int type = 0;
        socklen_t length = sizeof type;
        if (S_ISREG(mode)) {
            how_ = Writing::file;
        } else if (S_ISSOCK(mode)) {
            // A socket whose type can't be asked is treated as a stream.
            const bool stream =
                getsockopt(fd_, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type == SOCK_STREAM;
            how_ = stream ? Writing::stream : Writing::messages;
        }
    }
    return write_all(fd_, data, size, error, how_);
}

std::size_t DescriptorSource::read(char* data, std::size_t size, int& error) {
    if (!open_at_start(STDIN_FILENO)) {
        error = EBADF;
        return 0;
    }
    const ssize_t got = read_input(data, size, error);
    if (got > 0) {
        return static_cast<std::size_t>(got);
    }
    const int failure = got < 0 ? error : 0;
    // The read can find the hang-up before its signal has been handled; the wait lets the signal
    // be the reason given.
    if (stop_signal == 0 && (failure == EIO || (got == 0 && hung_up(STDIN_FILENO)))) {
        await_hang_up_signal();
    }
    // A stop request goes before the read's own error: SIGTERM, 15, gives -15.
    if (stop_signal != 0) {
        error = -stop_signal;
    } else if (got == 0 && hung_up(STDIN_FILENO)) {
        error = EIO;
    }
    return 0;
}

bool DescriptorSource::ready() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // A timeout of 0 returns at once. An error or a hang-up counts as ready too, as poll reports
    // them unasked.
    return poll(&p, 1, 0) > 0;
}

}  // namespace console::platform::posix
