// Galdeco's Windows executable in a console window of its own, as after a double click: Wine
// draws the window on an X display of the test's own (Xvfb), and the keys are pressed in it
// as a person presses them (xdotool, through the X server's test extension). At its end the
// window waits for a key; keys pressed before the wait, or in its first moment, don't end it.
//
// Wine draws windows through the driver its desktop found when the prefix's server started:
// the shared prefix's server started without a display, so the case has a prefix of its own.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "launch.hpp"
#include "transcript.hpp"

namespace {

using namespace std::chrono_literals;

// An X server of the test's own, on the first free display.
class Display {
  public:
    Display() {
        int numbers[2];
        if (pipe2(numbers, O_CLOEXEC) != 0) {
            return;
        }
        launch::Child child;
        child.command = {"Xvfb",      "-displayfd", std::to_string(numbers[1]),
                         "-screen",   "0",          "1024x768x24",
                         "-nolisten", "tcp"};
        const int told = numbers[1];
        child.set_up = [told] { return fcntl(told, F_SETFD, 0) == 0; };  // kept across exec
        child.err = open("/dev/null", O_WRONLY | O_CLOEXEC);
        server_ = launch::start(child);
        close(child.err);
        close(numbers[1]);
        std::string number;
        char c = 0;
        while (read(numbers[0], &c, 1) == 1 && c != '\n') {
            number += c;
        }
        close(numbers[0]);
        if (!number.empty()) {
            name = ":" + number;
        }
    }
    ~Display() {
        if (server_ > 0) {
            kill(server_, SIGTERM);
            waitpid(server_, nullptr, 0);
        }
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    std::string name;  // as DISPLAY takes it; empty where the server didn't start

  private:
    pid_t server_ = -1;
};

// Everything a command prints, run on `display`.
std::string output_of(const Display& display, std::vector<std::string> command) {
    launch::Child child;
    child.command = std::move(command);
    const std::string name = display.name;
    child.set_up = [name] { return setenv("DISPLAY", name.c_str(), 1) == 0; };
    const launch::Piped piped = launch::start_piped(child);
    if (piped.pid < 0) {
        return "";
    }
    close(piped.input);
    std::string out = launch::read_all(piped.output);
    close(piped.output);
    waitpid(piped.pid, nullptr, 0);
    return out;
}

// A Wine prefix of the case's own, made at its first program, its server ended with it.
class Prefix {
  public:
    Prefix() = default;
    ~Prefix() {
        launch::Child child;
        child.command = {std::getenv("WINESERVER"), "-k"};
        const std::string prefix = path();
        child.set_up = [prefix] { return setenv("WINEPREFIX", prefix.c_str(), 1) == 0; };
        const pid_t server = launch::start(child);
        if (server > 0) {
            waitpid(server, nullptr, 0);
        }
    }
    Prefix(const Prefix&) = delete;
    Prefix& operator=(const Prefix&) = delete;
    std::string path() const { return (folder_.path / "prefix").string(); }

  private:
    transcript::Folder folder_{"wine-prefix"};
};

// The program started as a double click starts it: in a new console window of its own, which
// has the keyboard's focus once it shows.
class Window {
  public:
    Window(const Display& display, const Prefix& prefix) : display_(display) {
        launch::Child child;
        child.command = {std::getenv("LAUNCHER"), "start", "/wait", "/unix", transcript::program()};
        child.directory = folder_.path.string();
        const std::string name = display.name;
        const std::string wine = prefix.path();
        child.set_up = [name, wine] {
            return setenv("DISPLAY", name.c_str(), 1) == 0 &&
                   setenv("WINEPREFIX", wine.c_str(), 1) == 0;
        };
        process_ = launch::start(child);
        // Searched for again and again rather than waited for: a search that meets a window
        // as it goes (Wine makes and drops some while it starts) dies of the X error.
        for (auto deadline = std::chrono::steady_clock::now() + 60s;
             window_.empty() && std::chrono::steady_clock::now() < deadline;) {
            const std::string found =
                output_of(display_, {"xdotool", "search", "--name", "galdeco\\.exe$"});
            window_ = found.substr(0, found.find('\n'));
            if (window_.empty()) {
                std::this_thread::sleep_for(100ms);
            }
        }
        if (!window_.empty()) {
            output_of(display_, {"xdotool", "windowfocus", "--sync", window_});
        }
    }
    ~Window() {
        if (process_ > 0 && running()) {
            kill(process_, SIGKILL);
            waitpid(process_, nullptr, 0);
        }
    }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool shown() const { return !window_.empty(); }
    // Keys as xdotool names them, `gap` apart.
    void press(const std::vector<std::string>& keys, std::chrono::milliseconds gap) {
        std::vector<std::string> command = {"xdotool", "key", "--delay",
                                            std::to_string(gap.count())};
        command.insert(command.end(), keys.begin(), keys.end());
        output_of(display_, command);
    }
    bool running() {
        if (ended_) {
            return false;
        }
        int status = 0;
        if (waitpid(process_, &status, WNOHANG) == process_) {
            ended_ = true;
            status_ = launch::exit_status(status);
        }
        return !ended_;
    }
    // The program's exit status, once it has ended within a generous time; -1 otherwise.
    int exit_status() {
        for (auto deadline = std::chrono::steady_clock::now() + 30s;
             running() && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(20ms);
        }
        return running() ? -1 : status_;
    }

  private:
    const Display& display_;
    transcript::Folder folder_{"window"};
    pid_t process_ = -1;
    std::string window_;
    bool ended_ = false;
    int status_ = -1;
};

// The three numbers, each with its Enter, 5 ms apart as keys typed ahead come; then the keys of
// each case. A second later the window still waits; a key then ends it.
TEST(WindowOfItsOwn, KeysPressedBeforeOrJustAsThePauseShowsDontEndIt) {
    const Display display;
    ASSERT_FALSE(display.name.empty()) << "no X server: Debian's xvfb is needed";
    const Prefix prefix;
    struct Case {
        const char* what;
        std::chrono::milliseconds before_the_last_enter;  // after the last number's Enter
    };
    const Case cases[] = {{"an Enter typed ahead with the replies", 5ms},
                          {"Enter pressed twice, 40 ms apart", 40ms},
                          {"Enter pressed twice, 150 ms apart", 150ms},
                          {"Enter pressed twice, 250 ms apart", 250ms}};
    for (const Case& c : cases) {
        Window window(display, prefix);
        ASSERT_TRUE(window.shown()) << "no window: Debian's xdotool is needed";
        std::this_thread::sleep_for(500ms);  // its first prompt shows
        window.press({"3", "Return", "9", "Return", "4", "Return"}, 5ms);
        std::this_thread::sleep_for(c.before_the_last_enter);
        window.press({"Return"}, 5ms);
        std::this_thread::sleep_for(1s);
        EXPECT_TRUE(window.running()) << c.what << ": the window closed";
        window.press({"x"}, 5ms);
        EXPECT_EQ(window.exit_status(), 0) << c.what;
    }
}

}  // namespace
