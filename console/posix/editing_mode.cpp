// The terminal's mode while a reply is edited at a POSIX terminal, and the signals that must
// put the usual mode back: Ctrl-C and Ctrl-\ before the program ends, Ctrl-Z before it stops
// (and the editing mode again once it runs on); a resume and a new size wake the editor.
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "posix/editing.hpp"
#include "posix/signals.hpp"

namespace console::platform::posix {
namespace {

// The terminal's settings from before the editor changed them, and whether they are changed
// now. Both are read by the signal handlers, which only call tcsetattr.
termios usual{};
volatile std::sig_atomic_t editing = 0;
// The program ran again after a stop: the shell has had the terminal meanwhile.
volatile std::sig_atomic_t was_resumed = 0;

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

// Before Ctrl-C or Ctrl-\ ends the program: the usual settings. No longer editing, so that a
// resume still pending can't take the editing mode back before the program ends.
void give_the_terminal_back() {
    put_usual_mode_back();
    editing = 0;
}

extern "C" void on_continue(int) {
    const int saved = errno;
    if (editing != 0) {
        take_editing_mode();
    }
    was_resumed = 1;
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
    pthread_sigmask(SIG_UNBLOCK, &suspend, nullptr);  // the program stops here
    catch_signal(SIGTSTP, on_suspend, SA_RESTART);
    errno = saved;
    on_continue(SIGCONT);
}

extern "C" void on_resize(int) {
    woken = 1;
}

}  // namespace

// The mode and its flag change together, with the signals whose handlers read them held back:
// a handler sees either both before or both after.

bool enter_editing_mode(termios& settings) {
    if (tcgetattr(STDIN_FILENO, &usual) != 0 ||
        (usual.c_lflag & (ICANON | ECHO)) != (ICANON | ECHO)) {
        return false;
    }
    settings = usual;
    undo_on_interrupt(give_the_terminal_back);
    catch_signal(SIGTSTP, on_suspend, SA_RESTART);
    catch_signal(SIGCONT, on_continue, SA_RESTART);
    catch_signal(SIGWINCH, on_resize, SA_RESTART);
    const HeldSignals held{SIGINT, SIGQUIT, SIGTSTP, SIGCONT};
    take_editing_mode();
    editing = 1;
    return true;
}

void leave_editing_mode() {
    const HeldSignals held{SIGINT, SIGQUIT, SIGTSTP, SIGCONT};
    put_usual_mode_back();
    editing = 0;
}

bool resumed() {
    const bool was = was_resumed != 0;
    was_resumed = 0;
    return was;
}

}  // namespace console::platform::posix
