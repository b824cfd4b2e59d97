// Standard input and output on POSIX systems: the descriptors read and written directly,
// waiting out a descriptor left non-blocking, with UTF-8 at a terminal that declares it and
// the line editor at a terminal that echoes; a hang-up or a request to terminate ends the input.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include "encoding.hpp"
#include "platform.hpp"
#include "posix.hpp"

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

// Standard output or error as the program writes it. A pipe or a terminal is written through
// a non-blocking description of its own, opened anew, so that each wait for it to take more is
// one that a stop request cuts short, while the descriptor the program was given stays as it
// was for the programs that share it; a socket is sent to without waiting; a file is written
// as it is, since a file never keeps a write waiting.
class OutputDescriptor : public Sink {
  public:
    explicit OutputDescriptor(int fd) : fd_(fd) {}
    OutputDescriptor(const OutputDescriptor&) = delete;
    OutputDescriptor& operator=(const OutputDescriptor&) = delete;
    ~OutputDescriptor() override {
        if (own_ >= 0) {
            close(own_);
        }
    }

    bool write(const char* data, std::size_t size, int& error) override {
        if (!open_at_start()[static_cast<std::size_t>(fd_)]) {
            error = EBADF;
            return false;
        }
        if (!prepared_) {
            prepare();
        }
        return posix::write_all(own_ >= 0 ? own_ : fd_, data, size, error, socket_);
    }

  private:
    void prepare() {
        prepared_ = true;
        struct stat file {};
        if (fstat(fd_, &file) != 0) {
            return;
        }
        socket_ = S_ISSOCK(file.st_mode);
        const int flags = fcntl(fd_, F_GETFL);
        if ((S_ISFIFO(file.st_mode) || S_ISCHR(file.st_mode)) && flags >= 0 &&
            (flags & O_NONBLOCK) == 0) {
            // Where the system can't open it anew (no /proc, a pipe of another user's, a pipe
            // whose reader has gone), writes wait as the descriptor does.
            char path[32];
            std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd_);
            own_ = ::open(path, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        }
    }

    int fd_;
    int own_ = -1;
    bool socket_ = false;
    bool prepared_ = false;
};

}  // namespace

namespace {

using posix::stop_signal;

// Waits until standard input has bytes, an error or a hang-up to tell; false once a stop
// signal has come. (A wake-up is the line editor's, which reads only once input is there.)
bool wait_for_input() {
    return posix::wait_for_input(-1) != posix::Wait::stopped;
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
            // Bytes that `ready` has just seen in a pipe or a file are read at once: the read
            // can't wait, so it needs no wait that a stop signal could cut short.
            const bool at_once = std::exchange(seen_ready_, false) && stop_signal == 0;
            const ssize_t got =
                at_once || wait_for_input()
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
                posix::await_hang_up_signal();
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
    bool ready() override {
        pollfd p{STDIN_FILENO, POLLIN, 0};
        const bool ready = poll(&p, 1, 0) > 0;
        seen_ready_ = ready && pipe_or_file();
        return ready;
    }

  private:
    // Whether standard input is a pipe or a file, whose bytes no other reader (a terminal's
    // other programs) takes between a look and a read.
    static bool pipe_or_file() {
        static const bool is = [] {
            struct stat file {};
            return fstat(STDIN_FILENO, &file) == 0 &&
                   (S_ISFIFO(file.st_mode) || S_ISREG(file.st_mode));
        }();
        return is;
    }

    bool seen_ready_ = false;
};

// Standard output. Into a file, a pipe or a socket a long output is written on a thread of its
// own, behind the program, so that the system's copying of the bytes overlaps the program's work.
class DescriptorSink : public Sink {
  public:
    DescriptorSink() = default;
    DescriptorSink(const DescriptorSink&) = delete;
    DescriptorSink& operator=(const DescriptorSink&) = delete;
    ~DescriptorSink() override {
        if (writer_.joinable()) {
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                quit_ = true;
            }
            changed_.notify_all();
            writer_.join();
        }
    }

    bool write(const char* data, std::size_t size, int& error) override {
        return out_.write(data, size, error);
    }

    // Each full buffer written behind costs a wake-up of the writer, which over a short output
    // comes to more than the overlap saves; so the first 64 (16 MiB) are written at once.
    bool behind() override {
        if (!checked_ && ++full_buffers_ > 64) {
            checked_ = true;
            struct stat file {};
            can_write_behind_ =
                open_at_start()[STDOUT_FILENO] && fstat(STDOUT_FILENO, &file) == 0 &&
                (S_ISREG(file.st_mode) || S_ISFIFO(file.st_mode) || S_ISSOCK(file.st_mode)) &&
                start_writer();
        }
        return can_write_behind_;
    }

    void write_behind(const char* data, std::size_t size) override {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            data_ = data;
            size_ = size;
            pending_ = true;
        }
        changed_.notify_all();
    }

    bool settle(int& error) override {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [this] { return !pending_; });
        error = failure_;
        return failure_ == 0;
    }

  private:
    // The writer holds every signal back, so that each is taken by the program's own thread,
    // whose waits they cut short; the writer's own waits end on the stop alarm. Where there is
    // no alarm, memory or thread to be had, the output goes on being written at once.
    bool start_writer() {
        if (posix::stop_alarm_descriptor() < 0) {
            return false;
        }
        sigset_t all;
        sigset_t before;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &before);
        try {
            writer_ = std::thread([this] { run_writer(); });
        } catch (const std::exception&) {
        }
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return writer_.joinable();
    }

    void run_writer() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            changed_.wait(lock, [this] { return pending_ || quit_; });
            if (quit_) {
                return;
            }
            lock.unlock();
            int error = 0;
            const bool written = write(data_, size_, error);
            lock.lock();
            failure_ = written ? 0 : error == 0 ? EIO : error;
            pending_ = false;
            changed_.notify_all();
        }
    }

    OutputDescriptor out_{STDOUT_FILENO};
    int full_buffers_ = 0;
    bool checked_ = false;
    bool can_write_behind_ = false;
    std::thread writer_;
    std::mutex mutex_;
    std::condition_variable changed_;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    bool pending_ = false;
    bool quit_ = false;
    int failure_ = 0;
};

// A pipe holds 64 KiB; one of 1 MiB (the most an ordinary user may ask for) lets the program
// and the one at the pipe's other end switch between them a sixteenth as often. Where the
// system refuses, the pipe stays as it is.
void enlarge_pipe(int fd) {
    struct stat file {};
    if (open_at_start()[static_cast<std::size_t>(fd)] && fstat(fd, &file) == 0 &&
        S_ISFIFO(file.st_mode)) {
        fcntl(fd, F_SETPIPE_SZ, 1 << 20);
    }
}

bool speaks_utf8(int fd) {
    termios settings{};
    return open_at_start()[static_cast<std::size_t>(fd)] && isatty(fd) == 1 &&
           tcgetattr(fd, &settings) == 0 && (settings.c_iflag & IUTF8) != 0;
}

}  // namespace

Source& standard_source(Output& out) {
    posix::catch_stop_signals();
    enlarge_pipe(STDIN_FILENO);
    static DescriptorSource raw;
    static encoding::Utf8Source utf8(raw);
    const bool speaks = speaks_utf8(STDIN_FILENO);
    Source& typed = speaks ? static_cast<Source&>(utf8) : raw;
    if (Source* editing = posix::editing_source(raw, typed, speaks, out)) {
        return *editing;
    }
    return typed;
}

Sink& standard_sink() {
    // A reader that goes away and a file over the size limit are write errors to report,
    // not deaths of the program.
    signal(SIGPIPE, SIG_IGN);
    signal(SIGXFSZ, SIG_IGN);
    enlarge_pipe(STDOUT_FILENO);
    static DescriptorSink raw;
    static encoding::Utf8Sink utf8(raw);
    if (speaks_utf8(STDOUT_FILENO)) {
        return utf8;
    }
    return raw;
}

// Standard error, where a line that can't be written is given up: nothing is left to tell it.
Sink& error_sink() {
    static OutputDescriptor raw{STDERR_FILENO};
    static encoding::Utf8Sink utf8(raw);
    static const bool speaks = speaks_utf8(STDERR_FILENO);
    if (speaks) {
        return utf8;
    }
    return raw;
}

bool is_help(std::string_view) {
    return false;
}

const char* manual() {
    return "El manual: man %s\n";
}

void at_end(Output&, bool) {
    posix::stop_editing();
}

Reason describe(int reason) {
    Reason words{};
    const char* const text = reason < 0 ? strsignal(-reason) : std::strerror(reason);
    std::strncpy(words.text, text, sizeof words.text - 1);
    return words;
}

}  // namespace console::platform
