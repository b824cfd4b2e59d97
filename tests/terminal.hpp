// Drives a built console program through a pseudo-terminal, one typed line at a time, to see
// what it has shown on the terminal before it waits.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <string>
#include <string_view>

namespace transcript {

class Terminal {
  public:
    // Starts $PROGRAM in a fresh working directory with the terminal as stdin and stdout.
    // The terminal neither echoes what is typed nor changes the program's line breaks, so
    // what it shows is exactly the program's output.
    Terminal();
    ~Terminal();
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // What the program shows until `expected.size()` bytes have come, or a generous time has
    // passed; a correct program shows exactly `expected`.
    std::string shows(std::string_view expected);
    // What the program shows in the next moment; empty while it waits for input.
    std::string shows_nothing_more();
    void type(std::string_view line);
    // Ends the input, like Ctrl-D at the start of a line, and waits for the exit status.
    int finish();
    // The program's working directory.
    const std::string& directory() const { return directory_; }

  private:
    std::string read_for(std::size_t wanted, std::chrono::milliseconds patience);

    int master_ = -1;
    pid_t child_ = -1;
    std::string directory_;
};

}  // namespace transcript
