// Every program with a standard input or output that fails: the dialogue still runs to its
// end, the grades file is still written, and the failure is reported once, with status 1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "transcript.hpp"

namespace {

using transcript::Feed;
using transcript::Options;
using transcript::Screen;

struct Program {
    const char* name;
    const char* variable;  // the environment variable that holds its path
    std::string dialogue;
};

const Program kPrograms[] = {
    {"tarvelo", "TARVELO", "2\n1\nA-17\nAna Ruiz\n7 8\n9\n10\n6\n5\nB-2\nLuis\n1\n2\n3\n4\n5\n"},
    {"brudanza", "BRUDANZA", "Juan Perez\n30\nCasado\n180\n75\n5\n3\n1990\n1500.50\n40\n"},
    {"quilomar", "QUILOMAR", "2.5\n"},
    {"galdeco", "GALDECO", "3 9 5\n"},
    {"fernalda", "FERNALDA", "2.5 3\n"},
    {"morvisca", "MORVISCA", "3661\n"},
};

struct Fault {
    const char* name;
    Feed feed;
    Screen screen;
    bool broken_pipe_ignored;
    const char* reading;  // the system's reason for the failed read, if any
    const char* writing;  // the same for the failed write
};

// The system's reasons in its own words: the C library's on Linux, the system's messages for
// its error codes on Windows. Windows (under Wine) answers a read of a directory or of a closed
// descriptor with ERROR_INVALID_FUNCTION, /dev/full with ERROR_DISK_FULL, a closed descriptor
// with ERROR_INVALID_HANDLE, and a pipe whose reader has gone with ERROR_PIPE_NOT_CONNECTED.
const bool kWindows = transcript::windows_console();
const char* const kIsADirectory = kWindows ? "Invalid function." : "Is a directory";
const char* const kBadDescriptor = kWindows ? "Invalid handle." : "Bad file descriptor";
const char* const kClosedInput = kWindows ? "Invalid function." : kBadDescriptor;
const char* const kNoSpace = kWindows ? "Disk full." : "No space left on device";
const char* const kBrokenPipe = kWindows ? "Pipe not connected." : "Broken pipe";

const Fault kFaults[] = {
    {"stdin_a_directory", Feed::directory, Screen::pipe, true, kIsADirectory, nullptr},
    {"stdin_closed", Feed::closed, Screen::pipe, true, kClosedInput, nullptr},
    {"stdout_full", Feed::pipe, Screen::full, true, nullptr, kNoSpace},
    {"stdout_closed", Feed::pipe, Screen::closed, true, nullptr, kBadDescriptor},
    {"stdout_reader_gone", Feed::pipe, Screen::reader_gone, false, nullptr, kBrokenPipe},
    {"stdout_reader_gone_pipe_signal_ignored", Feed::pipe, Screen::reader_gone, true, nullptr,
     kBrokenPipe},
    {"both_fail", Feed::directory, Screen::full, true, kIsADirectory, kNoSpace},
};

Options of(const Program& program) {
    Options options;
    const char* path = std::getenv(program.variable);
    options.program = path ? path : "";
    return options;
}

void PrintTo(const Program& program, std::ostream* os) {
    *os << program.name;
}
void PrintTo(const Fault& fault, std::ostream* os) {
    *os << fault.name;
}

using Param = std::tuple<Program, Fault>;

class Streams : public testing::TestWithParam<Param> {};

TEST_P(Streams, FailuresAreReportedOnceWithStatusOne) {
    const auto& [program, fault] = GetParam();
    Options options = of(program);
    const transcript::Result fine = transcript::run(program.dialogue, options);
    const transcript::Result empty = transcript::run("", options);
    ASSERT_EQ(fine.status, 0);

    options.feed = fault.feed;
    options.screen = fault.screen;
    if (!fault.broken_pipe_ignored) {
        options.arrangements.push_back(transcript::broken_pipe_at_default());
    }
    const transcript::Result r = transcript::run(program.dialogue, options);
    std::string lines;
    if (fault.reading) {
        lines +=
            std::string(program.name) + ": no se pudo leer la entrada: " + fault.reading + "\n";
    }
    if (fault.writing) {
        lines +=
            std::string(program.name) + ": no se pudo escribir la salida: " + fault.writing + "\n";
    }
    EXPECT_EQ(r.err, transcript::console_text(lines));
    EXPECT_EQ(r.status, 1);
    if (fault.writing) {
        EXPECT_EQ(r.out, "");
        // Tarvelo wrote the grades of the whole dialogue all the same.
        EXPECT_EQ(r.files, fault.reading ? empty.files : fine.files);
    } else {
        // The dialogue as with no input at all.
        EXPECT_EQ(r.out, empty.out);
        EXPECT_EQ(r.files, empty.files);
    }
}

INSTANTIATE_TEST_SUITE_P(All, Streams,
                         testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(kFaults)),
                         [](const testing::TestParamInfo<Param>& param) {
                             return std::string(std::get<0>(param.param).name) + "_" +
                                    std::get<1>(param.param).name;
                         });

const Program& tarvelo = kPrograms[0];

// A class of `students`, seven lines each.
std::string clase(int students) {
    std::string lines = std::to_string(students) + "\n1\n";
    for (int i = 0; i < students; ++i) {
        lines += "C-" + std::to_string(i) + "\nAlumno" + std::to_string(i) + "\n1\n2\n3\n4\n5\n";
    }
    return lines;
}

// A descriptor that is only not ready is waited for: every byte goes through.
TEST(StreamsNotReady, NonBlockingPipesFedAndDrainedSlowly) {
    for (const int students : {40, 30'000}) {
        SCOPED_TRACE(students);
        Options options = of(tarvelo);
        const std::string input = clase(students);
        const transcript::Result fine = transcript::run(input, options);
        options.non_blocking_and_slow = true;
        options.timeout = std::chrono::seconds(120);
        const transcript::Result r = transcript::run(input, options);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.size(), fine.out.size());
        EXPECT_TRUE(r.out == fine.out);
        EXPECT_EQ(r.files, fine.files);
    }
}

// What a FIFO gives a reader until its writer closes it, or 20 seconds have passed.
std::string drain(const std::filesystem::path& fifo) {
    const int fd = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    std::string content;
    bool writer_seen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fd >= 0 && std::chrono::steady_clock::now() < deadline) {
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            content.append(buffer, static_cast<std::size_t>(got));
            writer_seen = true;
        } else if (got == 0 && writer_seen) {
            break;
        } else {
            usleep(1000);  // no writer yet, or nothing written yet
        }
    }
    if (fd >= 0) {
        close(fd);
    }
    return content;
}

// The open of a FIFO waits for a reader; the whole echo is on the screen while it waits.
TEST(StreamsFifo, TheEchoIsShownBeforeTheGradesFileIsOpened) {
    if (transcript::launched()) {
        // Windows has no FIFOs, and Wine opens one without waiting for a reader. This program,
        // built with the same cross compiler, with "notas.txt" a FIFO that nobody reads, prints
        // "fopen=ok fwrite=1 fflush=0 fclose=0" and ends at once with status 0:
        //   #include <stdio.h>
        //   int main(void) {
        //       FILE* f = fopen("notas.txt", "w");
        //       size_t put = f ? fwrite("x", 1, 1, f) : 0;
        //       fprintf(stderr, "fopen=%s fwrite=%u fflush=%d fclose=%d\n", f ? "ok" : "NULL",
        //               (unsigned)put, f ? fflush(f) : -2, f ? fclose(f) : -2);
        //       return 0;
        //   }
        GTEST_SKIP() << "under Wine the open of a FIFO never waits";
    }
    Options options = of(tarvelo);
    const transcript::Result fine = transcript::run(tarvelo.dialogue, options);
    options.prepare = [](const std::filesystem::path& work) {
        ASSERT_EQ(mkfifo((work / "notas.txt").c_str(), 0600), 0);
    };
    std::string read_from_fifo;
    bool echo_seen = false;
    options.on_output = [&](const std::filesystem::path& work, const std::string& out) {
        if (!echo_seen && out == fine.out) {
            echo_seen = true;
            read_from_fifo = drain(work / "notas.txt");
        }
    };
    options.timeout = std::chrono::seconds(20);
    const transcript::Result r = transcript::run(tarvelo.dialogue, options);
    EXPECT_TRUE(echo_seen);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(read_from_fifo, fine.files.at("notas.txt"));
}

}  // namespace
