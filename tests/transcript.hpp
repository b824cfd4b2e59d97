// Runs a built console program on given standard-input bytes in a fresh working directory,
// and gives back its standard output and error, its exit status and the files it left.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

namespace transcript {

// A folder of a case's own in the temporary folder (TMPDIR), removed with everything in it
// however the case ends.
struct Folder {
    explicit Folder(const std::string& name = "transcript");
    ~Folder();
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::filesystem::path path;
};

// The UTF-8 locale `name` (such as "ru_RU") made in a folder of the case's own, for a program
// run with LOCPATH set to `path`; made is false where localedef could not make it.
struct Locale {
    explicit Locale(const std::string& name);
    Folder folder{"locales"};
    std::string path = folder.path.string();
    std::string lang;  // as LANG takes it
    bool made = false;
};

// How soon a program asked to stop must end. It gives a waiting write half a second, and the
// margin beyond that is for a loaded machine, where the check must still hold; a stop that is
// not heard keeps the program until the case kills it, after five seconds.
constexpr std::chrono::milliseconds kStopHeardWithin{2500};

// How standard input reaches the program: from a pipe, from a regular file, from a directory
// (every read fails), or not at all (the descriptor is closed).
enum class Feed { pipe, file, directory, closed };

// Where standard output goes: to a pipe the test reads, to /dev/full (every write fails), to
// a closed descriptor, to a pipe whose reader has gone before the program starts, or to a
// regular file that the test reads once the program has ended.
enum class Screen { pipe, full, closed, reader_gone, file };

// Bytes made on the fly and fed through the pipe in the middle of the input: `count` copies
// of `byte` after the first `at` bytes of the input.
struct Filler {
    std::size_t at = 0;
    std::uint64_t count = 0;
    char byte = 'a';
};

// One arrangement of the program's process, made in it just before the program starts, after
// its standard streams are in place (SIGPIPE ignored, as a shell started from a program that
// ignores it gives it); false ends the process with status 126.
using Arrangement = std::function<bool()>;
// Its address space limited to `bytes`.
Arrangement memory_limit(std::size_t bytes);
// The largest file it may write, SIGXFSZ ignored, so that a write beyond it fails.
Arrangement file_size_limit(std::uint64_t bytes);
Arrangement umask_of(unsigned mask);
// Bound by the files' permissions even when the tests run as root: without root's power to
// override them.
Arrangement bound_by_permissions();
// A variable set in its environment, besides the test's own.
Arrangement variable(const std::string& name, const std::string& value);
// SIGPIPE at its default.
Arrangement broken_pipe_at_default();
// Standard error into the output's pipe, as both go to one terminal or with 2>&1.
Arrangement errors_with_output();
// Run as another user (nobody, 65534), as `setpriv --reuid=65534` would: the pipes and the
// terminal the test made are then another user's. Only root can arrange it (`can_be_staged`).
Arrangement as_another_user();
// Without /proc, as in a chroot or a container without it: an empty file system there, in a
// mount namespace of its own. Only root can arrange it.
Arrangement without_proc();
// Why a case that needs root's arrangements can't run here, or empty where it can.
std::string why_not_staged();

struct Options {
    Feed feed = Feed::pipe;
    std::string program;                 // when empty, $PROGRAM
    std::vector<std::string> arguments;  // the program's command-line arguments
    Filler filler;                       // only with Feed::pipe
    // Sets up the working directory before the program starts.
    std::function<void(const std::filesystem::path&)> prepare;
    Screen screen = Screen::pipe;
    // The program's process as the case arranges it, before it starts (see below).
    std::vector<Arrangement> arrangements;
    // Called once the program has started, with its process; the run goes on meanwhile.
    std::function<void(int pid, const std::filesystem::path& work)> on_start;
    // Called once the program has ended, before the working directory is removed.
    std::function<void(const std::filesystem::path& work)> inspect;
    // The program's standard input and output pipes are non-blocking, and the test feeds and
    // drains them slowly: a few bytes at a time, with pauses.
    bool non_blocking_and_slow = false;
    // When nonzero, the test stops reading standard output's pipe once it has read this many
    // bytes, and closes its end: a reader that goes away in the middle.
    std::size_t reader_leaves_after = 0;
    // Called with the output so far each time more arrives.
    std::function<void(const std::filesystem::path& work, const std::string& out)> on_output;
    std::chrono::seconds timeout{60};
};

struct Result {
    std::string out;
    std::string err;
    int status = -1;  // the exit status; 128 + signal when killed; -1 when it timed out
    std::map<std::string, std::string> files;  // the regular files in the working directory
    std::vector<std::string> names;            // everything in it, sorted
    long peak_kib = 0;                         // the program's peak resident memory
};

// The program under test and how it is started: $PROGRAM, run through $LAUNCHER if set.
std::string program();
// The words that start `path` (by default the program under test): $LAUNCHER first, if set.
std::vector<std::string> command(const std::string& path = program());

Result run(std::string_view input, const Options& options = {});

// Console bytes as the program under test sees and prints them: "\n" becomes "\r\n" when
// $CONSOLE_NEWLINE is "crlf", as on a Windows console.
std::string console_text(std::string_view text);
// The other way: "\r\n" becomes "\n" again.
std::string linux_text(std::string_view text);
bool windows_console();
// Whether the program runs through $LAUNCHER (Wine) rather than directly.
bool launched();
// A program's standard error without Wine's own lines, which go to the test's log.
std::string without_wine_lines(const std::string& errors);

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
// Runs the program on every prefix of `dialogue`, cut at every byte, fed from a pipe and from a
// file; `check` sees each prefix and its result.
void for_every_prefix(const std::string& dialogue,
                      const std::function<void(const std::string&, const Result&)>& check,
                      const Options& options = {});

// Every prefix of `dialogue`, and 40 random inputs from `seed`, end with status 0 and a
// transcript that the regular expression `pattern` matches.
void check_every_prefix(const std::string& dialogue, const std::string& pattern,
                        const Options& options = {});
void check_random_inputs(unsigned seed, const std::string& pattern, const Options& options = {});

// Seeded random inputs: random bytes, long lines, many line breaks, huge numbers and
// fragments of numbers, in a mix that is the same for the same seed.
std::vector<std::string> garbage(unsigned seed, int count);

// A regular expression that matches `text` exactly, and one for a number as "%d" or "%f" print it.
std::string literal(std::string_view text);
extern const char* const kInteger;
extern const char* const kFixed;
bool matches(const std::string& text, const std::string& pattern);

// Names a table's test after its case's `name`: its letters and digits, "_" for the rest.
std::string test_name(std::string_view words);
struct CaseName {
    template <class Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return test_name(info.param.name);
    }
};

}  // namespace transcript
