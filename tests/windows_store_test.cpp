// Tarvelo's Windows executable storing its grades beside another Windows program: a file that
// the other holds open is written where it is, and a replaced file keeps its attributes and its
// own access list.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "launch.hpp"
#include "transcript.hpp"

namespace {

namespace fs = std::filesystem;

const std::string kInput = "1\n1\nA-17\nAna Ruiz\n7 8\n9\n10\n6\n5\n";
const std::string kRecords = "A-17 Ana 7 9 10 6 5 ";

// The other Windows program (windows_file.exe), started in `work` on `command` and "notas.txt",
// with pipes for its standard input and output.
launch::Piped start_other(const fs::path& work, const std::string& command) {
    launch::Child child;
    child.command = {std::getenv("LAUNCHER"), std::getenv("WINDOWS_FILE"), command, "notas.txt"};
    child.directory = work;
    const launch::Piped other = launch::start_piped(child);
    if (other.pid < 0) {
        ADD_FAILURE() << "windows_file.exe could not be started";
    }
    return other;
}

// What the other program printed until its output ended or it printed a whole line.
std::string line_of(const launch::Piped& other) {
    std::string text;
    char c = 0;
    while (read(other.output, &c, 1) == 1) {
        if (c == '\r') {
            continue;
        }
        text += c;
        if (c == '\n') {
            break;
        }
    }
    return text;
}

// Ends the other program and gives its status.
int finish(launch::Piped& other) {
    close(other.input);
    close(other.output);
    int status = 0;
    waitpid(other.pid, &status, 0);
    return launch::exit_status(status);
}

// Runs the other program on `command` to its end and gives what it printed.
std::string run_other(const fs::path& work, const std::string& command) {
    launch::Piped other = start_other(work, command);
    const std::string text = line_of(other);
    EXPECT_EQ(finish(other), 0) << command << ": " << text;
    return text;
}

ino_t inode(const fs::path& path) {
    struct stat file {};
    return stat(path.c_str(), &file) == 0 ? file.st_ino : 0;
}

// Another program holds notas.txt open, sharing writes but not deletion, as an editor may: the
// file can't be replaced, so it is written where it is, and the other program keeps it open. So
// too where it shares deletion, as a viewer may, and the move over it is refused all the same;
// and a hidden file written in place stays hidden.
TEST(WindowsStore, AFileHeldOpenByAnotherProgramIsWrittenInPlace) {
    struct Holder {
        const char* name;
        const char* command;
        bool hidden;
    };
    for (const Holder& h : {Holder{"an editor", "hold", false}, Holder{"a viewer", "view", false},
                            Holder{"an editor, of a hidden file", "hold", true}}) {
        SCOPED_TRACE(h.name);
        launch::Piped holder;
        ino_t earlier = 0;
        std::string before;
        transcript::Options options;
        options.prepare = [&](const fs::path& work) {
            std::ofstream(work / "notas.txt", std::ios::binary) << "viejo";
            if (h.hidden) {
                EXPECT_EQ(run_other(work, "hide"), "");
            }
            before = run_other(work, "show");
            earlier = inode(work / "notas.txt");
            holder = start_other(work, h.command);
            ASSERT_EQ(line_of(holder), "held\n");
        };
        options.inspect = [&](const fs::path& work) {
            EXPECT_EQ(inode(work / "notas.txt"), earlier);
            EXPECT_EQ(finish(holder), 0);
            EXPECT_EQ(run_other(work, "show"), before);
        };
        const transcript::Result r = transcript::run(kInput, options);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.files, (std::map<std::string, std::string>{{"notas.txt", kRecords}}));
    }
}

// A file written in place is locked for the whole store: a run that finds another holding the
// lock waits, says so once the wait is long, and then stores its records whole.
TEST(WindowsStore, ARunWaitsForTheLockOfAFileWrittenInPlace) {
    launch::Piped holder;
    std::thread release;
    transcript::Options options;
    options.prepare = [&](const fs::path& work) {
        std::ofstream(work / "notas.txt", std::ios::binary) << "viejo";
        holder = start_other(work, "lock");
        ASSERT_EQ(line_of(holder), "held\n");
    };
    options.on_start = [&](int, const fs::path&) {
        release = std::thread([&holder] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1600));
            EXPECT_EQ(finish(holder), 0);  // the other run's end
        });
    };
    const transcript::Result r = transcript::run(kInput, options);
    release.join();
    EXPECT_EQ(r.err, transcript::console_text(
                         "tarvelo: esperando a que otro programa termine de usar notas.txt\n"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files, (std::map<std::string, std::string>{{"notas.txt", kRecords}}));
}

// The earlier file's attributes and its own access list stay with notas.txt. Wine keeps no
// access list of a file's own: it shows the mode bits as one (the owner's, everyone's), and
// sets them from one given, where it makes a list that keeps everyone out into 0775. So a file
// readable by all is replaced, hidden as it was, and one for its owner alone, which the new
// file can't be made, is written in place.
TEST(WindowsStore, AReplacedFileKeepsItsAttributesAndAccessList) {
    for (const bool for_all : {true, false}) {
        SCOPED_TRACE(for_all ? "readable by all" : "for its owner alone");
        std::string before;
        ino_t earlier = 0;
        transcript::Options options;
        options.prepare = [&](const fs::path& work) {
            std::ofstream(work / "notas.txt", std::ios::binary) << "viejo";
            fs::permissions(work / "notas.txt", fs::perms(for_all ? 0644 : 0600));
            EXPECT_EQ(run_other(work, "hide"), "");
            before = run_other(work, "show");
            earlier = inode(work / "notas.txt");
        };
        options.inspect = [&](const fs::path& work) {
            EXPECT_EQ(run_other(work, "show"), before);
            EXPECT_EQ(inode(work / "notas.txt") == earlier, !for_all);
        };
        const transcript::Result r = transcript::run(kInput, options);
        EXPECT_EQ(before.rfind("attributes=22 D:", 0), 0u) << before;
        EXPECT_EQ(before.find(";WD)") != std::string::npos, for_all) << before;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.files, (std::map<std::string, std::string>{{"notas.txt", kRecords}}));
    }
}

// The new file is shared with no reader from its making, before it has the earlier file's access
// list, until it is written whole: another program that looks for it again and again, to open it
// for reading, is refused all that time, so that no one the earlier list shuts out can open it
// and keep reading. Only the whole file, in the moment between its closing and its move, can be
// opened, by one the list lets in.
TEST(WindowsStore, NoOtherProgramReadsTheNewFileWhileItIsWritten) {
    const int students = 300000;
    std::string input = std::to_string(students) + "\n1\n";
    for (int i = 0; i < students; ++i) {
        input += "A-17\nAna Ruiz\n7 8\n9\n10\n6\n5\n";
    }
    launch::Piped peeker;
    transcript::Options options;
    options.prepare = [&](const fs::path& work) {
        std::ofstream(work / "notas.txt", std::ios::binary) << "viejo";
        peeker = start_other(work, "peek");
        ASSERT_EQ(line_of(peeker), "watching\n");
    };
    std::string peeked;
    options.inspect = [&](const fs::path&) {
        peeked = line_of(peeker);
        EXPECT_EQ(finish(peeker), 0);
    };
    options.feed = transcript::Feed::file;
    const transcript::Result r = transcript::run(input, options);
    EXPECT_EQ(r.status, 0);
    int refused = 0;
    int read = -1;
    long long fewest = 0;
    ASSERT_EQ(
        std::sscanf(peeked.c_str(), "refused %d, read %d, fewest %lld", &refused, &read, &fewest),
        3)
        << peeked;
    EXPECT_GT(refused, 0) << peeked;
    const long long whole = static_cast<long long>(r.files.at("notas.txt").size());
    EXPECT_EQ(whole, 20LL * students);
    EXPECT_TRUE(read == 0 || fewest == whole) << peeked;
}

}  // namespace
