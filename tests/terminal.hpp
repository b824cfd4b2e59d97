// Drives a built console program through a pseudo-terminal, one typed line at a time, to see
// what it has shown on the terminal before it waits.
#pragma once

#include <sys/types.h>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace transcript {

struct TerminalOptions {
    bool utf8 = false;  // the line discipline's IUTF8 flag, as UTF-8 terminal emulators set it
    // When set, standard input is a file of these bytes, and only the output is the terminal.
    std::optional<std::string> input_file;
    // Standard error goes to the terminal too, not to a file of its own.
    bool errors_at_terminal = false;
    // The command, when not $PROGRAM run through $LAUNCHER; "{}" stands for $PROGRAM.
    std::vector<std::string> command;
    // Set the usual way instead (echo on, TERM=xterm), so that the line editor takes the input
    // over; like the rest of this terminal, it answers no question the program asks it.
    bool editing = false;
    // Variables set in the program's environment besides the test's own (LANG is C.UTF-8
    // unless set here).
    std::vector<std::pair<std::string, std::string>> environment;
};

class Terminal {
  public:
    // Starts the program in a fresh working directory with the terminal as stdin and stdout.
    // The terminal neither echoes what is typed nor changes the program's line breaks, so
    // what it shows is exactly the program's output. Its suspend character is disabled, so
    // that Ctrl-Z reaches the program. Through $LAUNCHER (Wine) the program gets a console
    // on the terminal, in a UTF-8 locale.
    explicit Terminal(const TerminalOptions& options = {});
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
    // Closes the terminal, as a closed window or a dropped connection does, and waits for the
    // exit status.
    int hang_up();
    // Whether the program has not ended yet.
    bool running() const;
    // Sends the program `signal`; the terminal stays.
    void send(int signal);
    // Waits for the program's end, draining the terminal, and gives its exit status.
    int exit_status();
    // What the program wrote to its standard error, which goes to a file.
    std::string errors() const;
    // The program's working directory.
    const std::string& directory() const { return directory_; }
    // The bytes of a file in that directory; empty when there is none.
    std::string file(const std::string& name) const;

    // What a screen shows of a terminal's bytes: escape sequences dropped, a cursor moved
    // forward drawn as blanks, carriage returns gone.
    static std::string text(std::string_view shown);

  private:
    std::string read_for(std::size_t wanted, std::chrono::milliseconds patience);

    int master_ = -1;
    pid_t child_ = -1;
    std::string directory_;
};

}  // namespace transcript
