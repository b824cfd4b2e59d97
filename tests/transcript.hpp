// Runs a built console program on given standard-input bytes in a fresh working directory,
// and gives back its standard output and error, its exit status and the files it left.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace transcript {

// How standard input reaches the program: from a pipe, or from a regular file.
enum class Feed { pipe, file };

struct Options {
    Feed feed = Feed::pipe;
    // Sets up the working directory before the program starts.
    std::function<void(const std::filesystem::path&)> prepare;
    // When nonzero, the program's address space is limited to this many bytes.
    std::size_t memory_limit = 0;
    std::chrono::seconds timeout{60};
};

struct Result {
    std::string out;
    std::string err;
    int status = -1;  // the exit status; 128 + signal when killed; -1 when it timed out
    std::map<std::string, std::string> files;  // the regular files in the working directory
};

// The program under test and how it is started: $PROGRAM, run through $LAUNCHER if set.
std::string program();

Result run(std::string_view input, const Options& options = {});

// Console bytes as the program under test sees and prints them: "\n" becomes "\r\n" when
// $CONSOLE_NEWLINE is "crlf", as on a Windows console.
std::string console_text(std::string_view text);
bool crlf_console();

// One end-to-end case of a program's table.
struct Case {
    std::string name;
    std::string input;
    std::string output;
    std::map<std::string, std::string> files = {};
    int status = 0;
};

// Runs a case fed from a pipe and from a file, and checks stdout, status and files each time.
void check(const Case& c, const Options& options = {});

inline std::ostream& operator<<(std::ostream& os, const Case& c) {
    return os << c.name;
}
// Names a table's test after its case.
struct CaseName {
    std::string operator()(const testing::TestParamInfo<Case>& info) const;
};

}  // namespace transcript
