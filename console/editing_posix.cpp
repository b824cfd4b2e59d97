// The line editor at a POSIX terminal: the terminal's mode while a reply is edited, the
// signals that must put that mode back, and the source that hands each finished reply to the
// reads as if it had been typed straight.
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "line_editor.hpp"
#include "posix.hpp"

namespace console::platform::posix {
namespace {

// The terminal's settings from before the editor changed them, and whether they are changed
// now. Both are read by signal handlers, which only call tcsetattr.
termios usual{};
volatile std::sig_atomic_t editing = 0;
// The program ran again after a stop: the shell has had the terminal meanwhile.
volatile std::sig_atomic_t resumed = 0;

void take_editing_mode() {
    termios raw = usual;
    raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | IEXTEN));
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Pending type-ahead stays queued; started in the background, the program stops here
    // (SIGTTOU) until it is brought to the foreground.
    while (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0 && errno == EINTR) {
    }
}

void put_usual_mode_back() {
    if (editing != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &usual);
    }
}

// Ctrl-C and Ctrl-\: the usual settings, then the signal's usual effect.
extern "C" void on_quit(int signal) {
    put_usual_mode_back();
    std::signal(signal, SIG_DFL);
    std::raise(signal);  // delivered, and fatal, once this handler returns
}

extern "C" void on_continue(int) {
    const int saved = errno;
    if (editing != 0) {
        take_editing_mode();
    }
    resumed = 1;
    woken = 1;
    errno = saved;
}

// Ctrl-Z: stopped with the usual settings; running again, the editor's mode and a redraw.
extern "C" void on_suspend(int) {
    const int saved = errno;
    put_usual_mode_back();
    std::signal(SIGTSTP, SIG_DFL);
    std::raise(SIGTSTP);
    sigset_t suspend;
    sigemptyset(&suspend);
    sigaddset(&suspend, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &suspend, nullptr);  // the program stops here
    catch_signal(SIGTSTP, on_suspend, SA_RESTART);
    errno = saved;
    on_continue(SIGCONT);
}

extern "C" void on_resize(int) {
    woken = 1;
}

// Whether the editor applies: standard input and output one terminal, set the usual way,
// that can move its cursor.
bool wanted() {
    struct stat in {};
    struct stat out {};
    termios settings{};
    const char* term = std::getenv("TERM");
    return isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1 &&
           fstat(STDIN_FILENO, &in) == 0 && fstat(STDOUT_FILENO, &out) == 0 &&
           in.st_rdev == out.st_rdev && tcgetattr(STDIN_FILENO, &settings) == 0 &&
           (settings.c_lflag & (ICANON | ECHO)) == (ICANON | ECHO) && term != nullptr &&
           *term != '\0' && std::strcmp(term, "dumb") != 0 && std::strcmp(term, "emacs") != 0 &&
           std::strcmp(term, "cons25") != 0;
}

std::size_t terminal_width() {
    winsize size{};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

class EditingSource : public Source {
  public:
    EditingSource(Source& typed, Output& out) : typed_(typed), out_(out) {}

    std::size_t read(char* data, std::size_t size, int& error) override {
        if (passing_) {
            return typed_.read(data, size, error);
        }
        if (next_ == line_.size() && !ended_) {
            edit_a_line();
        }
        if (next_ == line_.size()) {
            error = error_;
            return 0;
        }
        const std::size_t n = std::min(size, line_.size() - next_);
        line_.copy(data, n, next_);
        next_ += n;
        return n;
    }
    bool ready() override { return passing_ ? typed_.ready() : next_ < line_.size(); }

    void stop() {
        put_usual_mode_back();
        editing = 0;
    }

  private:
    void start() {
        if (tcgetattr(STDIN_FILENO, &usual) != 0 ||
            (usual.c_lflag & (ICANON | ECHO)) != (ICANON | ECHO)) {
            passing_ = true;  // no longer a terminal set for editing: bytes pass as they are
            return;
        }
        decoder_ = editing::KeyDecoder(editing::ControlCharacters{
            usual.c_cc[VERASE], usual.c_cc[VKILL], usual.c_cc[VWERASE], usual.c_cc[VEOF]});
        catch_signal(SIGINT, on_quit, 0);
        catch_signal(SIGQUIT, on_quit, 0);
        catch_signal(SIGTSTP, on_suspend, SA_RESTART);
        catch_signal(SIGCONT, on_continue, SA_RESTART);
        catch_signal(SIGWINCH, on_resize, SA_RESTART);
        take_editing_mode();
        editing = 1;
    }

    void show(const std::string& bytes) {
        if (!bytes.empty()) {
            char* p = out_.room(bytes.size());
            out_.done(static_cast<char*>(std::memcpy(p, bytes.data(), bytes.size())) +
                      bytes.size());
        }
        out_.flush();
    }

    // After a stop or a new size: the prompt's last line and the reply again, on a row of
    // their own: the row the shell left after a stop, a new one after a new size.
    void redraw_whole() {
        width_ = terminal_width();
        start_ = prompt_.size();
        shown_ = {};
        const char* const row = resumed != 0 ? "\r\x1b[K" : "\r\n";
        resumed = 0;
        show(row + prompt_ +
             editing::draw(shown_, editor_.reply(), editor_.cursor(), start_, width_));
    }

    // Takes the bytes the terminal has; true once its input has ended or failed.
    bool take_keys() {
        char bytes[1 << 16];
        int error = 0;
        const std::size_t got = typed_.read(bytes, sizeof bytes, error);
        if (got == 0) {
            error_ = error;
            ended_ = true;
            return true;
        }
        pending_.assign(bytes, got);
        used_ = 0;
        return false;
    }

    // Applies the keys of the bytes taken; true once the line is finished or the input ended.
    bool apply_keys() {
        bool done = false;
        while (used_ < pending_.size() && !done) {
            done = apply(decoder_.feed(static_cast<unsigned char>(pending_[used_++])));
        }
        return done;
    }

    bool apply(editing::Press press) {
        switch (editor_.apply(press)) {
            case editing::Outcome::finished:
                show(editing::enter(shown_, editor_.reply(), start_, width_));
                line_ = editor_.reply() + '\n';
                next_ = 0;
                return true;
            case editing::Outcome::ended:
                ended_ = true;
                return true;
            case editing::Outcome::edited:
                return false;
        }
        return false;
    }

    void edit_a_line() {
        line_.clear();
        next_ = 0;
        if (!started_) {
            started_ = true;
            start();
            if (passing_) {
                return;
            }
        }
        width_ = terminal_width();
        start_ = out_.column() % width_;
        prompt_ = std::string(out_.last_line());
        editor_.start();
        shown_ = {};
        while (!apply_keys()) {
            show(editing::draw(shown_, editor_.reply(), editor_.cursor(), start_, width_));
            const Wait wait = wait_for_input(decoder_.open() ? 50 : -1);
            if (wait == Wait::awake) {
                woken = 0;
                redraw_whole();
            } else if (wait == Wait::timeout) {
                if (apply(decoder_.expire())) {
                    break;
                }
            } else if (take_keys()) {
                break;
            }
        }
        if (ended_) {
            stop();
        }
    }

    Source& typed_;
    Output& out_;
    editing::KeyDecoder decoder_;
    editing::Editor editor_;
    editing::Shown shown_;
    std::string pending_;  // bytes taken from the terminal, applied up to used_
    std::size_t used_ = 0;
    std::string line_;  // the finished line with its line break, handed out from next_
    std::size_t next_ = 0;
    std::string prompt_;
    std::size_t start_ = 0;
    std::size_t width_ = 80;
    bool started_ = false;
    bool passing_ = false;
    bool ended_ = false;
    int error_ = 0;
};

EditingSource* the_editor = nullptr;

}  // namespace

Source* editing_source(Source& typed, Output& out) {
    if (!wanted()) {
        return nullptr;
    }
    static EditingSource source(typed, out);
    the_editor = &source;
    return &source;
}

void stop_editing() {
    if (the_editor != nullptr) {
        the_editor->stop();
    }
}

}  // namespace console::platform::posix
