// The pseudo-terminal behind the Terminal tests.
#include "terminal.hpp"

#include "launch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "transcript.hpp"

namespace transcript {

using namespace std::chrono_literals;

// Runs a program on the slave side of a pseudo-terminal and keeps the master side, where typed
// bytes are written and the program's output is read. The constructor sets the line discipline,
// builds the command and starts the child; the reading methods share one loop with a deadline.
// `master_` and `child_` carry the state: -1 means the terminal is closed or the child reaped, and
// both the destructor and `exit_status` act on that. Output is consumed as it is read, so the
// order of calls decides which call sees which bytes.
Terminal::Terminal(const TerminalOptions& options) {
    std::string pattern = (std::filesystem::temp_directory_path() / "terminal-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    directory_ = pattern;
    termios settings{};
    cfmakeraw(&settings);
    settings.c_lflag |= ICANON;  // input still comes a whole line at a time
    settings.c_iflag |= ICRNL;
    settings.c_cc[VEOF] = 4;
    settings.c_cc[VMIN] = 1;
    // Raw mode has signal keys off already; this matters once the program turns them on again.
    settings.c_cc[VSUSP] = _POSIX_VDISABLE;
    if (options.utf8) {
        settings.c_iflag |= IUTF8;
    }
    if (options.editing) {
        settings.c_lflag |= ECHO;
    }
    int slave = -1;
    if (openpty(&master_, &slave, nullptr, &settings, nullptr) != 0) {
        throw std::runtime_error("openpty failed");
    }
    std::vector<std::string> words = options.command;
    if (words.empty()) {
        if (launched()) {
            words.push_back(std::getenv("LAUNCHER"));
        }
        words.push_back("{}");
    }
    for (auto& word : words) {
        // Only the first "{}" of a word is replaced: "--run={}" becomes "--run=" and the program's
        // path.
        if (const auto at = word.find("{}"); at != std::string::npos) {
            word.replace(at, 2, program());
        }
    }
    int input = slave;
    if (options.input_file) {
        const std::string path = directory_ + "/stdin";
        FILE* file = std::fopen(path.c_str(), "wb");
        // fclose counts too, since buffered bytes may be written only then.
        if (file == nullptr ||
            std::fwrite(options.input_file->data(), 1, options.input_file->size(), file) !=
                options.input_file->size() ||
            std::fclose(file) != 0) {
            throw std::runtime_error("can't write the input file");
        }
        input = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    // Beside the working directory, not in it, so the program doesn't find the file among its own.
    const int errors =
        open((directory_ + ".stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    launch::Child child;
    child.command = words;
    child.directory = directory_;
    child.in = input;
    child.out = slave;
    child.err = options.errors_at_terminal ? slave : errors;
    // The terminal becomes the program's controlling terminal, in a session of its own.
    const int master = master_;
    auto environment = options.environment;
    if (options.editing) {
        // Added last, so it overrides a TERM given in the options.
        environment.emplace_back("TERM", "xterm");
    }
    child.set_up = [master, slave, environment] {
        // A master left open in the program would keep `hang_up` from hanging up the terminal.
        close(master);
        if (slave > 2) {
            close(slave);
        }
        // Only a session leader can take a controlling terminal, so this comes before the ioctl.
        // That uses descriptor 1, as standard input may be a file.
        setsid();
        ioctl(1, TIOCSCTTY, 0);
        setenv("LANG", "C.UTF-8", 1);
        for (const auto& [name, value] : environment) {
            setenv(name.c_str(), value.c_str(), 1);
        }
        return true;
    };
    child_ = launch::start(child);
    if (errors >= 0) {
        close(errors);
    }
    if (input != slave) {
        close(input);
    }
    // While a slave stays open here, reading the master can't report that the program has ended.
    close(slave);
}

Terminal::~Terminal() {
    if (child_ > 0) {
        kill(child_, SIGKILL);
        // Reaped before its directory is removed, so that it can't write there meanwhile.
        waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) {
        close(master_);
    }
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
    std::filesystem::remove(directory_ + ".stderr", ignored);
}

std::string Terminal::text(std::string_view shown) {
    std::string text;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const char c = shown[i];
        if (c == '\r') {
            continue;
        }
        if (c != '\x1b' || i + 1 == shown.size()) {
            text += c;
            continue;
        }
        const char kind = shown[++i];
        if (kind == '[') {  // ESC [ parameters final
            std::size_t end = i + 1;
            while (end < shown.size() && !(shown[end] >= 0x40 && shown[end] <= 0x7E)) {
                ++end;
            }
            // "ESC [ 3 C" gives three blanks and "ESC [ C" one; a sequence cut off by the end
            // gives none.
            if (end < shown.size() && shown[end] == 'C') {
                const std::string count(shown.substr(i + 1, end - i - 1));
                text.append(count.empty() ? 1 : std::stoul(count), ' ');
            }
            i = end;
        } else if (kind == ']') {  // ESC ] text, ended by BEL or ESC backslash
            while (i + 1 < shown.size() && shown[i + 1] != '\a' && shown[i + 1] != '\x1b') {
                ++i;
            }
            // Steps over BEL (one byte) or ESC backslash (two); without either, `i` passes the end
            // and the loop stops.
            i += shown.substr(i + 1, 1) == "\a" ? 1 : 2;
        }
    }
    return text;
}

std::string Terminal::read_for(std::size_t wanted, std::chrono::milliseconds patience) {
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (got.size() < wanted) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd fd{master_, POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) {
            // A timeout or an interrupted poll; the deadline above decides whether to go on.
            continue;
        }
        char buffer[4096];
        // Never takes more than wanted: the rest stays in the terminal for the next call.
        const ssize_t n = read(master_, buffer, std::min(sizeof buffer, wanted - got.size()));
        if (n <= 0) {
            break;  // the program has ended and closed the terminal
        }
        got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
}

std::string Terminal::shows(std::string_view expected) {
    // Generous, so that a loaded machine can't fail a correct program.
    return read_for(expected.size(), 20s);
}

std::string Terminal::shows_nothing_more() {
    // The size is only a ceiling, so this normally lasts the whole 500 ms.
    return read_for(1 << 20, 500ms);
}

void Terminal::type(std::string_view line) {
    if (write(master_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        throw std::runtime_error("write to terminal failed");
    }
}

int Terminal::finish() {
    type("\x04");
    return exit_status();
}

int Terminal::hang_up() {
    close(master_);
    // Makes `exit_status` sleep instead of read, and the destructor skip a second close.
    master_ = -1;
    return exit_status();
}

bool Terminal::running() const {
    siginfo_t info{};
    // WNOWAIT leaves an ended child for `exit_status` to reap; `si_pid` stays 0 while it runs.
    return waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
}

void Terminal::send(int signal) {
    kill(child_, signal);
}

int Terminal::exit_status() {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (waitpid(child_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            // `child_` is kept, so the destructor still kills the program.
            return -1;
        }
        if (master_ >= 0) {
            // A program blocked on a full terminal would never end; what is read here is dropped.
            read_for(1 << 20, 50ms);
        } else {
            std::this_thread::sleep_for(10ms);
        }
    }
    child_ = -1;
    // As shells report it: exit 3 gives 3, death by SIGTERM (15) gives 143.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Terminal::errors() const {
    // Empty when `errors_at_terminal` sent standard error to the terminal.
    std::ifstream file(directory_ + ".stderr", std::ios::binary);
    return without_wine_lines(std::string(std::istreambuf_iterator<char>(file), {}));
}

std::string Terminal::file(const std::string& name) const {
    std::ifstream file(directory_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace transcript
