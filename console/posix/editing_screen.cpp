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
    // The fewest columns before the prompt that bring its end there, its tabs counted anew.
    for (std::size_t before = 1; before < width_ && kept_; ++before) {
        const std::size_t place = editing::place_after(std::string(before, ' ') + prompt_, width_);
        if (place % width_ == at) {
            foreign_ = before;
            start_ = place;
            return;
        }
    }
    start_ += (at + width_ - start_ % width_) % width_;
}

void EditingScreen::draw(const std::string& reply, std::size_t cursor) {
    show(editing::draw(shown_, reply, cursor, start_, width_));
}

bool EditingScreen::width_changed() const {
    return terminal_width() != width_;
}

// After a stop: the prompt's last line and the reply again, on the row the shell left. After a
// new width: written over the old rows from the prompt's first one, the text before the prompt
// left as it is, and what is left of the old rows cleared after the reply (a clear from the
// screen's first column of its first row would, at tmux, copy them all into its history). A
// terminal that re-wraps its rows to the new width (tmux, most emulators) has moved the cursor
// with them, to the column that re-wrapping gives, and the rows it pushed above the screen stay
// there; one that does not (xterm) has left the rows as the old width made them. A new height
// alone changes nothing.
void EditingScreen::redraw(const std::string& reply, std::size_t cursor, bool after_a_stop, int row,
                           int column) {
    const std::size_t old_width = width_;
    width_ = terminal_width();
    if (!after_a_stop && width_ == old_width) {
        return;
    }
    std::string bytes = "\r\x1b[K";
    std::size_t from = 0;  // the place on the line where writing starts
    if (after_a_stop) {
        foreign_ = 0;  // the shell's lines are below it now
    } else {
        const std::size_t place = start_ + shown_.cursor;             // the cursor's, on its line
        const std::size_t at = static_cast<std::size_t>(column - 1);  // column 0: unknown
        // Re-wrapping may leave the cursor in the pending wrap of the row before, which a
        // terminal tells as its last column or the one after it.
        const bool pending = column > 0 && place > 0 && place % width_ == 0 && at + 1 >= width_;
        // A reply that filled its last row was followed by a line break, which re-wrapping
        // keeps: the cursor at the start of the row after the line's.
        const bool broken = column == 1 && place > 0 && place % old_width == 0 &&
                            shown_.cursor == shown_.text.size();
        const bool rewrapped = (column > 0 && at == place % width_) || pending || broken;
        const std::size_t width = rewrapped ? width_ : old_width;
        const std::size_t cursor_row = broken    ? (place + width - 1) / width
                                       : pending ? place / width - 1
                                                 : place / width;
        const std::size_t above = row > 0 ? static_cast<std::size_t>(row - 1) : cursor_row;
        const std::size_t up = std::min(cursor_row - foreign_ / width, above);
        from = up == above && cursor_row > above ? (cursor_row - up) * width : foreign_;
        bytes = up > 0 ? "\x1b[" + std::to_string(up) + "A\r" : std::string("\r");
        if (from % width > 0) {
            bytes += "\x1b[" + std::to_string(std::min(from % width, width_ - 1)) + "C";
        }
    }
    const std::string lead = std::string(foreign_, ' ') + prompt_;
    start_ = editing::place_after(lead, width_);
    std::size_t end = reply.size();
    std::size_t lead_end = lead.size();
    const std::string text = editing::shown_text(reply, start_, width_, &end);
    const std::string line = editing::shown_text(lead, 0, width_, &lead_end) + text;
    bytes += line.substr(std::min(from, line.size()));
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
