// Tarvelo asked to terminate while it waits on something other than its input: standard output
// whose reader stopped reading, standard error into that same pipe, a FIFO "notas.txt" whose
// reader never comes or stops reading. It ends within a second, status 1, with the lines of
// what it could not do, and every record captured reaches "notas.txt" wherever it can; so too
// run as another user than the one whose pipes it writes, and without /proc. Under Wine the
// request is the console's close event, given by the Tarvelo that watches for a file "cerrar".
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "launch.hpp"
#include "transcript.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string kAna = "A-17\nAna\n7 8\n9\n10\n6\n5\n";
const std::string kAnaRecord = "A-17 Ana 7 9 10 6 5 ";
const std::string kEmptyRecord = "  0 0 0 0 0 ";  // a record after the input ended

// Where the program's streams and its grades file go.
enum class Stall { output, output_and_errors, fifo_without_reader, fifo_not_read };
// Who runs it, where.
enum class Run { as_given, as_another_user, without_proc, without_a_timer };

struct Case {
    const char* name;
    int students;
    Stall stall;
    std::string errors;  // standard error, when it is not in the stalled pipe
    Run run = Run::as_given;
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// Bytes that are waiting in a pipe, unread.
int unread(int fd) {
    int bytes = 0;
    return ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

// Waits until the count of unread bytes in `fd` stays the same for a while: the writer waits.
// A program that writes nothing is given ten seconds, and the case goes on to fail.
void until_stalled(int fd) {
    int before = -1;
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    for (int still = 0; still < 4 && Clock::now() < deadline;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int now = unread(fd);
        still = now == before && now > 0 ? still + 1 : 0;
        before = now;
    }
}

std::string all_of(int fd) {
    std::string bytes;
    char buffer[65536];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) {
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return bytes;
}

// Under Wine, a FIFO is opened for reading and writing, so it never waits for a reader and
// takes what fits in its buffer. This program, built with the cross compiler, run beside a
// FIFO "notas.txt" that no process reads, prints "opened=1 type=3 wrote=1" at once
// (FILE_TYPE_PIPE):
//   int main(void) {
//       HANDLE f = CreateFileW(L"notas.txt", GENERIC_WRITE, FILE_SHARE_READ, NULL,
//                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
//       DWORD put = 0;
//       BOOL wrote = WriteFile(f, "x", 1, &put, NULL);
//       printf("opened=%d type=%lu wrote=%d\n", f != INVALID_HANDLE_VALUE, GetFileType(f),
//              wrote);
//       return 0;
//   }
const char* const kWineFifo = "under Wine a FIFO never waits for its reader";

// The sanitizers' runtime reads /proc. This program, built with `clang++
// -fsanitize=address,undefined`, run in a mount namespace with a tmpfs over /proc, prints
// "reading executable name failed" twice, then "LeakSanitizer has encountered a fatal error",
// and ends with status 1:
//   int main() { return 0; }
[[maybe_unused]] const char* const kSanitizersNeedProc = "the sanitizers' runtime needs /proc";

// The request's reason as the program words it.
std::string reason() {
    return transcript::launched() ? "Se cerr\xF3 la ventana de la consola" : "Terminated";
}

class Stalled : public testing::TestWithParam<Case> {};

TEST_P(Stalled, ARequestToTerminateEndsItWithinASecond) {
    const Case& c = GetParam();
    const bool fifo = c.stall == Stall::fifo_without_reader || c.stall == Stall::fifo_not_read;
    if (fifo && transcript::launched()) {
        GTEST_SKIP() << kWineFifo;
    }
#ifdef UNDER_ADDRESS_SANITIZER
    if (c.run == Run::without_proc) {
        GTEST_SKIP() << kSanitizersNeedProc;
    }
#endif
    if (c.run == Run::as_another_user || c.run == Run::without_proc) {
        if (const std::string why = transcript::why_not_staged(); !why.empty()) {
            GTEST_SKIP() << why;
        }
    }
    const transcript::Folder folder("stop");
    const fs::path& work = folder.path;
    launch::Child child;
    child.command = transcript::command();
    if (c.run == Run::as_another_user) {
        // The program and its folder where the other user can reach them.
        fs::permissions(work, fs::perms::all);
        fs::copy_file(child.command.front(), work / "tarvelo");
        child.command.front() = (work / "tarvelo").string();
        child.set_up = transcript::as_another_user();
    } else if (c.run == Run::without_proc) {
        child.set_up = transcript::without_proc();
    } else if (c.run == Run::without_a_timer) {
        // No signal may wait queued: the system refuses the program a timer of its own.
        child.set_up = [] {
            const rlimit none{0, 0};
            return setrlimit(RLIMIT_SIGPENDING, &none) == 0;
        };
    }
    {
        std::ofstream input(work / "input.txt", std::ios::binary);
        input << c.students << "\n1\n";
        for (int i = 0; i < c.students; ++i) {
            input << kAna;
        }
    }
    if (fifo) {
        ASSERT_EQ(mkfifo((work / "notas.txt").c_str(), 0600), 0);
    }
    int out[2];
    int err[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(err, O_CLOEXEC), 0);
    const int in = open((work / "input.txt").c_str(), O_RDONLY | O_CLOEXEC);
    child.directory = work.string();
    child.in = in;
    child.out = out[1];
    child.err = c.stall == Stall::output_and_errors ? out[1] : err[1];
    const pid_t pid = launch::start(child);
    ASSERT_GT(pid, 0);
    close(in);
    close(out[1]);
    close(err[1]);
    int records = -1;  // the FIFO's reading end, where the test opens one
    std::thread reader;
    if (fifo) {
        // The output is read as it comes, so that only the FIFO holds the program.
        reader = std::thread([fd = out[0]] { all_of(fd); });
        if (c.stall == Stall::fifo_not_read) {
            records = open((work / "notas.txt").c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            until_stalled(records);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
        }
    } else {
        until_stalled(out[0]);
    }
    const auto asked = Clock::now();
    if (transcript::launched()) {
        std::ofstream(work / "cerrar").put('\n');
    } else {
        kill(pid, SIGTERM);
    }
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0 && Clock::now() - asked < std::chrono::seconds(5)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto took = Clock::now() - asked;
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_LT(took, transcript::kStopHeardWithin);
    EXPECT_EQ(launch::exit_status(status), 1);
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    std::string errors = c.errors;
    const std::string words = reason();
    for (std::size_t at = 0; (at = errors.find("Terminated", at)) != std::string::npos;
         at += words.size()) {
        errors.replace(at, 10, words);
    }
    EXPECT_EQ(transcript::without_wine_lines(all_of(err[0])), transcript::console_text(errors));
    close(err[0]);
    if (records >= 0) {
        close(records);
    }
    if (!fifo) {
        // Every record captured before the request is whole, then at most one cut short
        // where the input ended, then the rest as after an early end of input.
        std::ifstream file(work / "notas.txt", std::ios::binary);
        const std::string stored{std::istreambuf_iterator<char>(file), {}};
        std::size_t whole = 0;
        while (stored.compare(whole * kAnaRecord.size(), kAnaRecord.size(), kAnaRecord) == 0) {
            ++whole;
        }
        std::size_t empty = 0;
        while (stored.size() >= (empty + 1) * kEmptyRecord.size() &&
               stored.compare(stored.size() - (empty + 1) * kEmptyRecord.size(),
                              kEmptyRecord.size(), kEmptyRecord) == 0) {
            ++empty;
        }
        EXPECT_GT(whole, 0u);
        EXPECT_GT(empty, 0u);
        EXPECT_GE(whole + empty + 1, static_cast<std::size_t>(c.students));
        EXPECT_LE(whole + empty, static_cast<std::size_t>(c.students));
    }
    if (reader.joinable()) {
        reader.join();  // the program has ended: its output is at its end
    }
    close(out[0]);
}

const char* const kBothLines =
    "tarvelo: no se pudo leer la entrada: Terminated\n"
    "tarvelo: no se pudo escribir la salida: Terminated\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, Stalled,
    testing::Values(Case{"output_stopped", 100000, Stall::output, kBothLines},
                    Case{"output_stopped_after_16_mib", 300000, Stall::output, kBothLines},
                    // The pipes are another user's, as with sudo -u, runuser or setpriv.
                    Case{"output_stopped_as_another_user", 100000, Stall::output, kBothLines,
                         Run::as_another_user},
                    Case{"errors_in_the_stopped_output_as_another_user", 100000,
                         Stall::output_and_errors, "", Run::as_another_user},
                    Case{"output_stopped_without_proc", 100000, Stall::output, kBothLines,
                         Run::without_proc},
                    Case{"output_stopped_without_a_timer", 100000, Stall::output, kBothLines,
                         Run::without_a_timer},
                    Case{"errors_in_the_stopped_output", 100000, Stall::output_and_errors, ""},
                    Case{"grades_fifo_without_reader", 2, Stall::fifo_without_reader,
                         "tarvelo: no se pudo escribir el archivo notas.txt: Terminated\n"},
                    Case{"grades_fifo_not_read", 20000, Stall::fifo_not_read,
                         "tarvelo: no se pudo escribir el archivo notas.txt: Terminated\n"}),
    [](const testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

}  // namespace
