// The screen of a reply edited at a POSIX terminal: the prompt's last line before it, the
// column where it starts, the terminal's width, and what it shows now.
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "posix/editing.hpp"
#include "posix/signals.hpp"

namespace console::platform::posix {
namespace {

std::size_t terminal_width() {
    winsize size{};
    return ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 ? size.ws_col : 80;
}

}  // namespace

void EditingScreen::begin() {
    width_ = terminal_width();
    prompt_ = std::string(out_.last_line());
    // Where the prompt's last line leaves the cursor at this width, its tabs counted on their
    // rows; a line too long to have been kept is counted as the output counted it.
    start_ = prompt_.size() == 0 && out_.column() != 0 ? out_.column()
                                                       : editing::place_after(prompt_, width_);
    shown_ = {};
}

void EditingScreen::draw(const std::string& reply, std::size_t cursor) {
    show(editing::draw(shown_, reply, cursor, start_, width_));
}

// After a stop: the prompt's last line and the reply again, on the row the shell left. After a
// new width: in place, from the reply's first row (as the old width put it) down, cleared and
// drawn with the new width; a new height alone changes nothing.
void EditingScreen::redraw(const std::string& reply, std::size_t cursor, bool after_a_stop) {
    const std::size_t old_width = width_;
    width_ = terminal_width();
    if (!after_a_stop && width_ == old_width) {
        return;
    }
    std::string bytes = "\r\x1b[K";
    if (!after_a_stop) {
        const std::size_t rows = (start_ % old_width + shown_.cursor) / old_width;
        bytes = (rows > 0 ? "\x1b[" + std::to_string(rows) + "A" : std::string()) + "\r\x1b[J";
    }
    start_ = editing::place_after(prompt_, width_);
    shown_ = {};
    show(bytes + prompt_ + editing::draw(shown_, reply, cursor, start_, width_));
}

void EditingScreen::enter(const std::string& reply) {
    show(editing::enter(shown_, reply, start_, width_));
    out_.at_line_start();
}

void EditingScreen::show(const std::string& bytes) {
    out_.write(bytes.data(), bytes.size());
    out_.flush();
}

}  // namespace console::platform::posix
