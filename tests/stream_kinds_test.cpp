// Tarvelo with each kind of standard stream a user can give it, one case a kind: what the user
// sees shows that the stream's own way of reading or writing ran (a stop heard while it waits,
// every byte arriving, the failure's line at once).
#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "launch.hpp"
#include "transcript.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::string students(int count) {
    std::string input = std::to_string(count) + "\n1\n";
    for (int i = 0; i < count; ++i) {
        input += "A-17\nAna\n7 8\n9\n10\n6\n5\n";
    }
    return input;
}

const std::string kStopped =
    "tarvelo: no se pudo leer la entrada: Terminated\n"
    "tarvelo: no se pudo escribir la salida: Terminated\n";

// A folder of the case's own, with the input of `count` students in "input.txt", removed at
// the end of the case however it ends.
class Work {
  public:
    explicit Work(int count) {
        std::string name = (fs::temp_directory_path() / "streams-XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr) {
            throw std::runtime_error("no temporary folder");
        }
        path_ = name;
        fs::permissions(path_, fs::perms::all);  // for a case run as another user
        std::ofstream(path_ / "input.txt", std::ios::binary) << students(count);
    }
    ~Work() { fs::remove_all(path_); }
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
    const fs::path& path() const { return path_; }
    int input() const { return open((path_ / "input.txt").c_str(), O_RDONLY | O_CLOEXEC); }
    std::string stored() const {
        std::ifstream file(path_ / "notas.txt", std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

  private:
    fs::path path_;
};

// Tarvelo started in `work` with the given descriptors as its standard streams (closed here
// once it has them), and `set_up` in its process.
pid_t start(const Work& work, int in, int out, int err, std::function<bool()> set_up = {}) {
    launch::Child child;
    child.command = {std::getenv("PROGRAM")};
    if (set_up) {
        // The program where another user can reach it.
        fs::copy_file(child.command.front(), work.path() / "tarvelo");
        child.command.front() = (work.path() / "tarvelo").string();
    }
    child.directory = work.path().string();
    child.in = in;
    child.out = out;
    child.err = err;
    child.set_up = std::move(set_up);
    const pid_t pid = launch::start(child);
    for (const int fd : {in, out, err}) {
        close(fd);
    }
    return pid;
}

struct End {
    int status = -1;
    Clock::duration took{};
};

// Waits up to five seconds for the program to end (then kills it), from `since`.
End wait_for(pid_t pid, Clock::time_point since) {
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0 && Clock::now() - since < 5s) {
        std::this_thread::sleep_for(5ms);
    }
    End end{-1, Clock::now() - since};
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    end.status = launch::exit_status(status);
    return end;
}

End terminate_and_wait(pid_t pid) {
    const auto asked = Clock::now();
    kill(pid, SIGTERM);
    return wait_for(pid, asked);
}

// Waits until the bytes waiting unread in `fd` stay the same for a while: the writer waits.
void until_stalled(int fd) {
    int before = -1;
    const auto deadline = Clock::now() + 10s;
    for (int still = 0; still < 4 && Clock::now() < deadline;) {
        std::this_thread::sleep_for(50ms);
        int now = -1;
        ioctl(fd, FIONREAD, &now);
        still = now == before && now > 0 ? still + 1 : 0;
        before = now;
    }
}

std::string all_of(int fd) {
    std::string bytes;
    char buffer[1 << 16];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Standard error through a pipe, read once the program has ended.
struct Errors {
    int fds[2] = {-1, -1};
    Errors() {
        if (pipe2(fds, O_CLOEXEC) != 0) {
            throw std::runtime_error("no pipe");
        }
    }
    ~Errors() { close(fds[0]); }
    int given() { return std::exchange(fds[1], -1); }
    std::string text() {
        fcntl(fds[0], F_SETFL, O_NONBLOCK);
        return all_of(fds[0]);
    }
};

// What Tarvelo gives the same students through pipes.
transcript::Result piped(int count) {
    transcript::Options options;
    options.timeout = 120s;
    return transcript::run(students(count), options);
}

// A terminal whose output is held (Ctrl-S, or a terminal nobody reads): a stop cuts the write
// short within a second, run as the terminal's owner or as another user.
TEST(StreamKinds, TerminalOutputHeldHearsAStop) {
    for (const bool another_user : {false, true}) {
        SCOPED_TRACE(another_user ? "as another user" : "as the terminal's owner");
        if (const std::string why = transcript::why_not_staged(); another_user && !why.empty()) {
            std::cout << "as another user: skipped, " << why << "\n";
            continue;
        }
        Work work(100000);
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(terminal, 0);
        Errors errors;
        const pid_t pid = start(work, work.input(), terminal, errors.given(),
                                another_user ? transcript::as_another_user() : nullptr);
        ASSERT_GT(pid, 0);
        until_stalled(master);
        const End end = terminate_and_wait(pid);
        EXPECT_LT(end.took, transcript::kStopHeardWithin);
        EXPECT_EQ(end.status, 1);
        EXPECT_EQ(errors.text(), kStopped);
        const std::string first = "A-17 Ana 7 9 10 6 5 ";
        EXPECT_EQ(work.stored().compare(0, first.size(), first), 0);
        close(master);
    }
}

// A pipe that gives nothing yet: the read waits, and a stop ends it at once.
TEST(StreamKinds, PipeInputWaitingHearsAStop) {
    Work work(0);
    int in[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    Errors errors;
    const pid_t pid = start(work, in[0], out[1], errors.given());
    ASSERT_GT(pid, 0);
    std::string shown;
    std::thread reader([&] { shown = all_of(out[0]); });
    std::this_thread::sleep_for(300ms);
    const End end = terminate_and_wait(pid);
    reader.join();
    close(in[1]);
    close(out[0]);
    EXPECT_LT(end.took, transcript::kStopHeardWithin);
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(errors.text(), "tarvelo: no se pudo leer la entrada: Terminated\n");
    const std::string prompt = "Ingrese el numero de estudiantes: ";
    EXPECT_EQ(shown.compare(0, prompt.size(), prompt), 0) << shown;
}

// A file takes every byte as it is.
TEST(StreamKinds, FileOutputTakesEveryByte) {
    const transcript::Result fine = piped(30000);
    Work work(30000);
    const int out = open((work.path() / "shown.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    Errors errors;
    const End end = wait_for(start(work, work.input(), out, errors.given()), Clock::now());
    EXPECT_EQ(end.status, 0);
    EXPECT_EQ(errors.text(), "");
    std::ifstream file(work.path() / "shown.txt", std::ios::binary);
    const std::string shown{std::istreambuf_iterator<char>(file), {}};
    EXPECT_EQ(shown.size(), fine.out.size());
    EXPECT_TRUE(shown == fine.out);
}

// A socket is sent to without waiting: its peer reading slowly gets every byte, in order, as
// one stream or as messages; one that stops reading is given up at a stop, within a second.
TEST(StreamKinds, SocketOutputArrivesWholeWhileItsPeerReads) {
    const transcript::Result fine = piped(100000);
    for (const int type : {SOCK_STREAM, SOCK_DGRAM, SOCK_SEQPACKET}) {
        SCOPED_TRACE(type == SOCK_STREAM ? "stream" : type == SOCK_DGRAM ? "datagrams" : "packets");
        Work work(100000);
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, pair), 0);
        Errors errors;
        const pid_t pid = start(work, work.input(), pair[1], errors.given());
        ASSERT_GT(pid, 0);
        const timeval patience{5, 0};  // a datagram socket has no end to read
        setsockopt(pair[0], SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        std::string shown;
        std::string piece(1 << 16, '\0');
        // Each message read whole; the peer's reads paced so that the sender must wait.
        for (ssize_t got; (got = recv(pair[0], piece.data(), piece.size(), 0)) > 0;) {
            shown.append(piece.data(), static_cast<std::size_t>(got));
            if (shown.size() < (1 << 20)) {
                std::this_thread::sleep_for(1ms);
            }
            if (shown.size() >= fine.out.size()) {
                break;
            }
        }
        close(pair[0]);
        const End end = wait_for(pid, Clock::now());
        EXPECT_EQ(end.status, 0);
        EXPECT_EQ(errors.text(), "");
        EXPECT_EQ(shown.size(), fine.out.size());
        EXPECT_TRUE(shown == fine.out);
    }
    Work work(100000);
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    Errors errors;
    const pid_t pid = start(work, work.input(), pair[1], errors.given());
    ASSERT_GT(pid, 0);
    until_stalled(pair[0]);
    const End end = terminate_and_wait(pid);
    EXPECT_LT(end.took, transcript::kStopHeardWithin);
    EXPECT_EQ(end.status, 1);
    EXPECT_EQ(errors.text(), kStopped);
    close(pair[0]);
}

// An output opened for reading only (`1<&0`, the reading end of a pipe) can't be written: the
// dialogue goes on, the records are stored, and the failure is told with the system's reason.
TEST(StreamKinds, OutputOpenedForReadingFailsAtItsFirstWrite) {
    const transcript::Result fine = piped(3);
    for (const bool pipe_end : {false, true}) {
        SCOPED_TRACE(pipe_end ? "a pipe's reading end" : "the input file");
        Work work(3);
        std::ofstream(work.path() / "notas.txt") << "earlier\n";
        int unread[2] = {-1, -1};
        ASSERT_EQ(pipe2(unread, O_CLOEXEC), 0);
        const int out = pipe_end ? unread[0] : work.input();
        Errors errors;
        const End end = wait_for(start(work, work.input(), out, errors.given()), Clock::now());
        if (!pipe_end) {
            close(unread[0]);
        }
        close(unread[1]);
        EXPECT_EQ(end.status, 1);
        EXPECT_EQ(errors.text(), "tarvelo: no se pudo escribir la salida: Bad file descriptor\n");
        EXPECT_EQ(work.stored(), fine.files.at("notas.txt"));
    }
}

// An input that can't be read (the writing end of a pipe, a listening socket), which no wait
// would ever see ready, fails at its first read with the system's reason, at once.
TEST(StreamKinds, InputThatCantBeReadFailsAtOnce) {
    for (const bool socket_end : {false, true}) {
        SCOPED_TRACE(socket_end ? "a listening socket" : "a pipe's writing end");
        Work work(0);
        int in = -1;
        int other = -1;
        if (socket_end) {
            in = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            // Bound to an abstract name the system chooses.
            const sockaddr_un any{AF_UNIX, {}};
            ASSERT_EQ(bind(in, reinterpret_cast<const sockaddr*>(&any), sizeof(sa_family_t)), 0);
            ASSERT_EQ(listen(in, 1), 0);
        } else {
            int ends[2];
            ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
            other = ends[0];
            in = ends[1];
        }
        char byte = 0;
        ASSERT_LT(read(in, &byte, 1), 0);
        const std::string reason = std::strerror(errno);
        int out[2];
        ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
        Errors errors;
        const pid_t pid = start(work, in, out[1], errors.given());
        ASSERT_GT(pid, 0);
        std::thread reader([fd = out[0]] { all_of(fd); });
        const End end = wait_for(pid, Clock::now());
        reader.join();
        close(out[0]);
        if (other >= 0) {
            close(other);
        }
        EXPECT_LT(end.took, transcript::kStopHeardWithin);
        EXPECT_EQ(end.status, 1);
        EXPECT_EQ(errors.text(), "tarvelo: no se pudo leer la entrada: " + reason + "\n");
    }
}

}  // namespace
