// Starting a program under test: the one way the end-to-end tables, the terminal harness and
// the benchmark start one.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace launch {

struct Child {
    std::vector<std::string> command;  // the program, looked up on the PATH, and its arguments
    std::string directory;             // its working directory
    // What become its standard input, output and error; -1 leaves one as it is.
    int in = -1;
    int out = -1;
    int err = -1;
    // The last set-up, in the new process just before the program starts; false ends the
    // process with status 126.
    std::function<bool()> set_up;
};

// The new process, or -1 when none could be made. A process that can't start the program
// ends with status 127.
pid_t start(const Child& child);

// A process started with pipes for its standard input and output: `input` writes to it and
// `output` reads what it prints, both closed on exec; `pid` is -1 where none could be started.
struct Piped {
    pid_t pid = -1;
    int input = -1;
    int output = -1;
};
Piped start_piped(Child child);

// Everything `fd` gives until its end.
std::string read_all(int fd);

// A wait's status as a shell gives it: the exit status, or 128 + the signal that ended it.
int exit_status(int wait_status);

}  // namespace launch
