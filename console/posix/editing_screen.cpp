// The screen of a reply edited at a POSIX terminal: the prompt's last line before it, the
// column where it starts, the terminal's width, and what it shows now.
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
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
    foreign_ = 0;
    // Where the prompt's last line leaves the cursor at this width, its tabs counted on their
    // rows; a line too long to have been kept is counted as the output counted it.
    kept_ = !(prompt_.empty() && out_.column() != 0);
    start_ = kept_ ? editing::place_after(prompt_, width_) : out_.column();
    shown_ = {};
}

void EditingScreen::ask() {
    show(editing::kAskPosition);
}

void EditingScreen::place(int column) {
    const std::size_t at = static_cast<std::size_t>(column - 1) % width_;
    if (at == start_ % width_) {
        return;
    }
    foreign_ = kept_ ? editing::columns_before(prompt_, at, width_) : 0;
    if (foreign_ > 0) {
        start_ = editing::place_after(std::string(foreign_, ' ') + prompt_, width_);
    } else {
        start_ += (at + width_ - start_ % width_) % width_;
    }
}

void EditingScreen::draw(const std::string& reply, std::size_t cursor) {
    show(editing::draw(shown_, reply, cursor, start_, width_));
}

bool EditingScreen::width_changed() const {
    return terminal_width() != width_;
}

// After a stop: the prompt's last line and the reply again, on the row the shell left. After a
// new width: written over the old rows from where rewrite_at finds the line, the text before
// the prompt left as it is, and what is left of the old rows cleared after the reply (a clear
// from the screen's first column of its first row would, at tmux, copy them all into its
// history). A new height alone changes nothing.
void EditingScreen::redraw(const std::string& reply, std::size_t cursor, bool after_a_stop, int row,
                           int column) {
    const std::size_t old_width = width_;
    width_ = terminal_width();
    if (!after_a_stop && width_ == old_width) {
        return;
    }
    editing::Rewritten at{"\r\x1b[K", 0};
    if (after_a_stop) {
        foreign_ = 0;  // the shell's lines are below it now
    } else {
        at = editing::rewrite_at(start_ + shown_.cursor, shown_.cursor == shown_.text.size(),
                                 foreign_, old_width, width_, row, column);
    }
    const std::string lead = std::string(foreign_, ' ') + prompt_;
    start_ = editing::place_after(lead, width_);
    std::size_t end = reply.size();
    std::size_t lead_end = lead.size();
    const std::string text = editing::shown_text(reply, start_, width_, &end);
    const std::string line = editing::shown_text(lead, 0, width_, &lead_end) + text;
    std::string bytes = at.bytes + line.substr(std::min(at.from, line.size()));
    shown_ = {text, text.size(), !text.empty()};
    if (!text.empty() && (start_ + text.size()) % width_ == 0) {
        bytes += "\r\n";  // never left in the last column's pending wrap
    }
    if (!after_a_stop) {
        bytes += "\x1b[J";
    }
    show(bytes + editing::draw(shown_, reply, cursor, start_, width_));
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
