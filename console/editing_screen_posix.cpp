// The screen of a reply edited at a POSIX terminal: the prompt's last line before it, the
// column where it starts, the terminal's width, and what it shows now.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>

#include "posix.hpp"

namespace console::platform::posix {
namespace {

std::size_t terminal_width() {
    winsize size{};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

}  // namespace

void EditingScreen::begin() {
    width_ = terminal_width();
    start_ = out_.column() % width_;
    prompt_ = std::string(out_.last_line());
    shown_ = {};
}

void EditingScreen::draw(const std::string& reply, std::size_t cursor) {
    show(editing::draw(shown_, reply, cursor, start_, width_));
}

// After a stop or a new size: the prompt's last line and the reply again, on a row of their
// own: the row the shell left after a stop, a new one after a new size.
void EditingScreen::redraw(const std::string& reply, std::size_t cursor, bool after_a_stop) {
    width_ = terminal_width();
    start_ = prompt_.size();
    shown_ = {};
    show((after_a_stop ? "\r\x1b[K" : "\r\n") + prompt_ +
         editing::draw(shown_, reply, cursor, start_, width_));
}

void EditingScreen::enter(const std::string& reply) {
    show(editing::enter(shown_, reply, start_, width_));
}

void EditingScreen::show(const std::string& bytes) {
    out_.write(bytes.data(), bytes.size());
    out_.flush();
}

}  // namespace console::platform::posix
