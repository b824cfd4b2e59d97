// Drives a program in tmux, a real terminal emulator: a server of its own for each test (its
// socket beside the test's folder, removed with it), 80
// columns, a shell (dash -i, which leaves the terminal's settings as a program leaves them)
// in a fresh working directory, keys sent as a user types them, the screen read back.
#pragma once

#include <string>
#include <vector>

namespace transcript {

// A word as a shell reads it back unchanged, blanks and quotes included.
std::string shell_quoted(const std::string& word);

struct LiveSession;

class Tmux {
  public:
    explicit Tmux(const std::string& name);
    ~Tmux();
    Tmux(const Tmux&) = delete;
    Tmux& operator=(const Tmux&) = delete;

    // Saves the terminal's settings, then starts `command` at the shell's prompt.
    void start(const std::string& command);
    // Named keys ("Left", "C-c", "F5") and text sent as it stands.
    void keys(const std::vector<std::string>& names);
    void text(const std::string& text);
    // Bytes sent to the program as they stand, not as keys: a lone byte of a character.
    void bytes(const std::string& bytes);
    // Named keys and texts in turn, as `keys` and `text` one by one would send them, with one
    // tmux command: each entry a named key, or a text where `is_text` says so.
    void type(const std::vector<std::string>& entries, bool (*is_text)(const std::string& entry));
    // Text pasted as a terminal emulator pastes it: all of it at once into the terminal's input.
    void paste(const std::string& text);
    // From now on, everything written to the terminal is also kept in file `name` of the working
    // directory.
    void record(const std::string& name);
    // The rows of the screen and of its history, trailing blanks dropped.
    std::string screen() const;
    // The rows on screen now, without the history, trailing blanks dropped; and the cursor's
    // place as "column,row".
    std::string visible() const;
    std::string cursor() const;
    // Both at once: the rows on screen, then the cursor's place, with one tmux command.
    std::string visible_and_cursor() const;
    // Waits until the screen shows `text` (but for its trailing blanks), or a generous time has
    // passed; whether it does.
    bool shows(const std::string& text) const;
    // Waits until the program has read every byte sent so far: the terminal's input queue is
    // empty. False after a generous time.
    bool all_read() const;
    // Closes the terminal, as a closed window does: the server and its pane go.
    void hang_up();
    // Gives the window a new size, as a user dragging its edge does, and waits until the
    // terminal device has it.
    void resize(int columns, int rows);
    // Sends `signal` to the program the shell started.
    void send(int signal) const;
    // The process of that program, or 0.
    int program() const;
    // Waits for the shell's prompt after the program, and gives the program's exit status.
    int exit_status();
    // Whether the terminal's settings are as they were before the program started.
    bool settings_as_before();
    // The terminal's settings as `stty -g` gives them now, at the shell's prompt.
    std::string settings();
    // Waits until a file of the working directory holds `content`; whether it does.
    bool file_becomes(const std::string& name, const std::string& content) const;
    // The bytes of a file in the working directory; empty when there is none.
    std::string file(const std::string& name) const;
    const std::string& directory() const { return directory_; }

  private:
    void watch();
    std::string tmux(const std::vector<std::string>& words) const;
    bool wait_for_prompts(int count) const;
    int prompts() const;
    void shell(const std::string& command);

    std::string server_;
    std::string directory_;
    LiveSession* alive_ = nullptr;  // where a signal's handler finds the server and folder
    // The writing end of the pipe that the session's watcher reads: once it closes, as it does
    // however the test ends (a SIGKILL from CTest's time limit included), the watcher ends the
    // server and removes its folder.
    int watched_ = -1;
    pid_t watcher_ = -1;
    int prompts_at_start_ = 0;
};

}  // namespace transcript
