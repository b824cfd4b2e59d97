// The tmux sessions behind the terminal-emulator tests.
#include "tmux.hpp"

#include "launch.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace transcript {

// The servers and folders of the sessions alive, for a test ended by a signal (a Ctrl-C on the
// test run), whose destructors never run: each server is ended and its folder and socket
// removed before the signal takes its usual effect. Written before a handler may read them.
struct LiveSession {
    volatile sig_atomic_t used = 0;
    pid_t server = 0;
    char folder[4096] = {};
    char socket[4096] = {};
};

namespace {

LiveSession alive[64];

using namespace std::chrono_literals;

const char* const kPrompt = "listo>";

// Runs a command given as words, without a shell, and gives its standard output.
std::string output_of(const std::vector<std::string>& words) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    launch::Child command;
    command.command = words;
    command.out = out[1];
    const pid_t child = launch::start(command);
    close(out[1]);
    const std::string text = launch::read_all(out[0]);
    close(out[0]);
    if (child > 0) {
        waitpid(child, nullptr, 0);
    }
    return text;
}

template <class Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Runs a command to its end, its output dropped, as a handler may: fork, execve and waitpid.
void run_quietly(char* const argv[]) {
    const pid_t child = fork();
    if (child == 0) {
        const int nothing = open("/dev/null", O_WRONLY);
        dup2(nothing, 1);
        dup2(nothing, 2);
        execvp(argv[0], argv);
        _exit(127);
    }
    if (child > 0) {
        waitpid(child, nullptr, 0);
    }
}

void remove_tree(char* path) {
    char rm[] = "rm";
    char force[] = "-rf";
    char* const argv[] = {rm, force, path, nullptr};
    run_quietly(argv);
}

// Ends the server of `socket`, whether or not its process is known yet.
void end_server(char* socket) {
    char tmux[] = "tmux";
    char s[] = "-S";
    char kill_server[] = "kill-server";
    char* const argv[] = {tmux, s, socket, kill_server, nullptr};
    run_quietly(argv);
}

// Waits `milliseconds`, as a handler may.
void pause_for(long milliseconds) {
    timespec wait{0, milliseconds * 1000000};
    nanosleep(&wait, nullptr);
}

void on_stop(int signal) {
    for (auto& session : alive) {
        if (session.used != 0) {
            end_server(session.socket);
        }
    }
    // Once each server has gone, its shell may still write a file or two into the folder as it
    // ends: the folder is removed again until it is gone.
    for (auto& session : alive) {
        if (session.used != 0) {
            for (int tries = 0; tries < 100 && session.server > 0 && kill(session.server, 0) == 0;
                 ++tries) {
                pause_for(20);
            }
            unlink(session.socket);
            for (int tries = 0; tries < 20 && access(session.folder, F_OK) == 0; ++tries) {
                remove_tree(session.folder);
                pause_for(20);
            }
        }
    }
    ::signal(signal, SIG_DFL);
    raise(signal);
}

// The slot of a session now alive, the handlers installed at the first.
LiveSession* keep_alive(pid_t server, const std::string& folder, const std::string& socket) {
    static const bool installed = [] {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction action {};
            action.sa_handler = on_stop;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, nullptr);
        }
        return true;
    }();
    (void)installed;
    for (auto& session : alive) {
        if (session.used == 0 && folder.size() < sizeof session.folder &&
            socket.size() < sizeof session.socket) {
            session.server = server;
            folder.copy(session.folder, sizeof session.folder - 1);
            session.folder[folder.size()] = '\0';
            socket.copy(session.socket, sizeof session.socket - 1);
            session.socket[socket.size()] = '\0';
            session.used = 1;
            return &session;
        }
    }
    return nullptr;
}

}  // namespace

std::string shell_quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

Tmux::Tmux(const std::string& name) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / ("tmux-" + name + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    directory_ = pattern;
    // The server's socket beside the working folder, removed with it.
    server_ = directory_ + ".socket";
    watch();
    alive_ = keep_alive(0, directory_, server_);
    // A history that holds a long reply's rows, so that the shell's prompts before it stay there.
    std::vector<std::string> start = {"-f", "/dev/null",     "start-server", ";", "set-option",
                                      "-g", "history-limit", "20000",        ";"};
    start.insert(start.end(),
                 {"new-session", "-d", "-x", "80", "-y", "24", "-c", directory_, "env",
                  "TERM=tmux-256color", std::string("PS1=") + kPrompt + " ", "ENV=", "dash", "-i"});
    tmux(start);
    tmux({"set-option", "-g", "status", "off"});
    const std::string server = tmux({"display-message", "-p", "#{pid}"});
    if (alive_ != nullptr) {
        alive_->server = static_cast<pid_t>(std::atoi(server.c_str()));
    }
    if (!wait_for_prompts(1)) {
        throw std::runtime_error("no shell prompt in tmux");
    }
}

// The watcher, in a session of its own so that no signal to the test's group ends it, reads
// until the test's end of the pipe closes. It is there before the server: a server that was
// still starting when the test ended is ended too, as it comes up.
void Tmux::watch() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        return;
    }
    launch::Child watcher;
    const std::string script =
        "read -r _; for _ in 1 2 3 4 5; do tmux -S \"$0\" kill-server 2> /dev/null; "
        "rm -rf \"$1\" \"$0\"; sleep 0.2; done";
    watcher.command = {"setsid", "sh", "-c", script, server_, directory_};
    watcher.in = ends[0];
    watcher_ = launch::start(watcher);
    close(ends[0]);
    watched_ = ends[1];
}

Tmux::~Tmux() {
    if (alive_ != nullptr) {
        alive_->used = 0;
    }
    tmux({"kill-server"});
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
    std::filesystem::remove(server_, ignored);
    if (watched_ >= 0) {
        close(watched_);
    }
    if (watcher_ > 0) {
        waitpid(watcher_, nullptr, 0);
    }
}

std::string Tmux::tmux(const std::vector<std::string>& words) const {
    std::vector<std::string> command = {"tmux", "-S", server_};
    command.insert(command.end(), words.begin(), words.end());
    return output_of(command);
}

void Tmux::keys(const std::vector<std::string>& names) {
    std::vector<std::string> words = {"send-keys", "-t", "0"};
    words.insert(words.end(), names.begin(), names.end());
    tmux(words);
}

void Tmux::text(const std::string& text) {
    tmux({"send-keys", "-t", "0", "-l", "--", text});
}

void Tmux::bytes(const std::string& bytes) {
    std::vector<std::string> words = {"send-keys", "-t", "0", "-H"};
    for (const char c : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
        words.push_back(hex);
    }
    tmux(words);
}

void Tmux::type(const std::vector<std::string>& entries,
                bool (*is_text)(const std::string& entry)) {
    std::vector<std::string> words;
    for (const auto& entry : entries) {
        if (!words.empty()) {
            words.push_back(";");
        }
        if (is_text(entry)) {
            words.insert(words.end(), {"send-keys", "-t", "0", "-l", "--", entry});
        } else {
            words.insert(words.end(), {"send-keys", "-t", "0", entry});
        }
    }
    if (!words.empty()) {
        tmux(words);
    }
}

void Tmux::paste(const std::string& text) {
    const std::string path = directory_ + "/.pegado";
    { std::ofstream(path, std::ios::binary) << text; }
    tmux({"load-buffer", "-b", "pegado", path});
    tmux({"paste-buffer", "-b", "pegado", "-d", "-t", "0"});
    std::filesystem::remove(path);
}

void Tmux::record(const std::string& name) {
    tmux({"pipe-pane", "-t", "0", "cat > " + shell_quoted(directory_ + "/" + name)});
}

std::string Tmux::screen() const {
    return tmux({"capture-pane", "-p", "-S", "-", "-t", "0"});
}

std::string Tmux::visible() const {
    return tmux({"capture-pane", "-p", "-t", "0"});
}

std::string Tmux::visible_and_cursor() const {
    return tmux({"capture-pane", "-p", "-t", "0", ";", "display-message", "-p", "-t", "0",
                 "#{cursor_x},#{cursor_y}"});
}

std::string Tmux::cursor() const {
    return tmux({"display-message", "-p", "-t", "0", "#{cursor_x},#{cursor_y}"});
}

bool Tmux::file_becomes(const std::string& name, const std::string& content) const {
    return eventually([&] { return file(name) == content; });
}

bool Tmux::shows(const std::string& text) const {
    // The screen's rows lose their trailing blanks.
    const std::string wanted = text.substr(0, text.find_last_not_of(' ') + 1);
    return eventually([&] { return screen().find(wanted) != std::string::npos; });
}

int Tmux::prompts() const {
    const std::string rows = screen();
    int count = 0;
    for (std::size_t at = rows.find(kPrompt); at != std::string::npos;
         at = rows.find(kPrompt, at + 1)) {
        ++count;
    }
    return count;
}

bool Tmux::wait_for_prompts(int count) const {
    return eventually([&] { return prompts() >= count; });
}

// Types a command at the prompt and waits for the prompt after it.
void Tmux::shell(const std::string& command) {
    const int before = prompts();
    text(command);
    keys({"Enter"});
    wait_for_prompts(before + 1);
}

void Tmux::hang_up() {
    tmux({"kill-server"});
}

bool Tmux::all_read() const {
    std::string tty = tmux({"display-message", "-p", "-t", "0", "#{pane_tty}"});
    tty.erase(tty.find_last_not_of('\n') + 1);
    const int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool read = eventually([fd] {
        int waiting = 0;
        return ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
    });
    close(fd);
    return read;
}

int Tmux::program() const {
    const std::string shell = tmux({"display-message", "-p", "-t", "0", "#{pane_pid}"});
    const long shell_pid = std::stol(shell);
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream stat(entry.path() / "stat");
        std::string pid, name, state;
        long parent = 0;
        // The name is in parentheses and holds no blank for the programs started here.
        if (stat >> pid >> name >> state >> parent && parent == shell_pid) {
            return std::stoi(pid);
        }
    }
    return 0;
}

void Tmux::resize(int columns, int rows) {
    tmux({"resize-window", "-t", "0", "-x", std::to_string(columns), "-y", std::to_string(rows)});
    // tmux re-wraps its rows at once but may give the terminal device its new size a moment
    // later, which a terminal emulator does at the same time: the resize is done once the
    // device has it (and the program its signal).
    std::string tty = tmux({"display-message", "-p", "-t", "0", "#{pane_tty}"});
    tty = tty.substr(0, tty.find('\n'));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        winsize size{};
        const int device = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
        const bool got = device >= 0 && ioctl(device, TIOCGWINSZ, &size) == 0;
        if (device >= 0) {
            close(device);
        }
        if (!got || (size.ws_col == columns && size.ws_row == rows)) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Tmux::send(int signal) const {
    if (const int pid = program(); pid > 0) {
        kill(pid, signal);
    }
}

void Tmux::start(const std::string& command) {
    shell("stty -g > antes");
    prompts_at_start_ = prompts();
    text(command);
    keys({"Enter"});
}

int Tmux::exit_status() {
    if (!wait_for_prompts(prompts_at_start_ + 1)) {
        return -1;
    }
    shell("echo $? > estado");
    const std::string status = file("estado");
    return status.empty() ? -1 : std::stoi(status);
}

std::string Tmux::settings() {
    std::filesystem::remove(directory_ + "/ahora");
    shell("stty -g > ahora");
    return file("ahora");
}

bool Tmux::settings_as_before() {
    const std::string before = file("antes");
    return !before.empty() && settings() == before;
}

std::string Tmux::file(const std::string& name) const {
    std::ifstream file(directory_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace transcript
