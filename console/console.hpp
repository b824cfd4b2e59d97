// What the six programs call: the reads of standard input, the prints on standard output, the
// one-line complaints on standard error, the stored grades file and the end of the dialogue.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

#include "core/format.hpp"
#include "core/input.hpp"
#include "core/memory.hpp"
#include "core/output.hpp"
#include "core/types.hpp"

namespace console {

// The process's own console: standard input, read through the console's encoding, and
// standard output as its prompts' stream.
namespace detail {
extern Output standard_output;
extern Input standard_input;
}  // namespace detail

inline Input& standard_input() {
    return detail::standard_input;
}
inline Output& standard_output() {
    return detail::standard_output;
}

// Prints on standard output, like printf.
template <class... Args>
inline void print(std::string_view pattern, const Args&... args) {
    print_to(detail::standard_output, pattern, args...);
}
template <std::size_t N, class... Args>
[[gnu::always_inline]] inline void print(const Pattern<N>& pattern, const Args&... args) {
    print_to(detail::standard_output, pattern, args...);
}

// Makes everything printed so far visible.
inline void flush() {
    detail::standard_output.flush();
}

namespace detail {
Sink& standard_error();
}  // namespace detail

// One line on standard error, "<program>: " and `pattern` printed with `args`, after everything
// printed so far. It takes no memory, so that it can tell that memory ran short; kept out of
// line, as a failure's path, so that it costs the dialogue's prints nothing.
template <class... Args>
[[gnu::cold, gnu::noinline]] void complain(const char* program, std::string_view pattern,
                                           const Args&... args) {
    detail::standard_output.flush();
    Output line(detail::standard_error(), false, Output::kInline);
    print_to(line, "%s: ", program);
    print_to(line, pattern, args...);
    print_to(line, "\n");
    line.flush();
}
// The same with the system's reason: "<program>: <what>: <reason>".
void report(const char* program, const char* what, int reason);

// Tells the system that the large block at `data` is about to be filled from its start to its
// end, so that it may map it in large pages: far fewer page faults for a large array.
void will_fill(void* data, std::size_t size);

// What became of a stored file: `reason` is 0, or the system's reason for a failure. Where
// `unconfirmed`, the file holds the new bytes but the disk did not confirm the change;
// otherwise a failure left it as it was.
struct Stored {
    int reason = 0;
    bool unconfirmed = false;
};

// Stores the file `name` with the bytes that `fill` prints, whole or not at all: a failure to
// create, write or close it leaves an earlier file as it was. Everything printed before is on
// the screen first. Where another run holds the file and the wait for it is long, `program`
// says so in one line.
Stored store(const char* program, const char* name, const std::function<void(Output&)>& fill);

// Ends the program's use of the console: flushes standard output and reports a failed
// read of standard input or write of standard output, one line each. Returns the exit
// status: `status`, or 1 after such a failure.
int finish(const char* program, int status);

// A program's command line. With no argument there is nothing to do: -1. "--help" (and "/?"
// on Windows) prints the usage, "--version" the version, each alone and with status 0; any
// other argument gives one line on standard error and status 2. Nothing is read either way
// (but for the key that a window of its own waits for at its end, as on every path).
// `summary` says in a line what the program does.
int options(int argc, char** argv, const char* program, const char* summary);

// The standard-input forms of the reads, for the programs.
template <class... Numbers>
int scan(Numbers&... targets) {
    return detail::standard_input.scan(targets...);
}
template <std::size_t N>
bool read_word(char (&text)[N]) {
    return detail::standard_input.read_word(text, N);
}
template <std::size_t N>
bool read_line(char (&text)[N]) {
    return detail::standard_input.read_line(text, N);
}
template <std::size_t N>
bool read_rest_of_line(char (&text)[N]) {
    return detail::standard_input.read_rest_of_line(text, N);
}
inline void discard_pending() {
    detail::standard_input.discard_pending();
}

}  // namespace console
