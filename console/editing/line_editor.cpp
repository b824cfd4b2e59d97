// The line editor's editing: what each key does to the reply, its cursor and the history.
#include "editing/line_editor.hpp"

namespace console::editing {
namespace {

// Applies one decoded key at a time to the reply and reports whether typing goes on, the reply is
// finished or the input has ended. The cursor is an index from 0 to the reply's length, and each
// change keeps it in that range. A finished reply may join the history but stays readable in
// reply_, so start must run before the next reply's keys. recalled_ equals the history's size
// while the new reply is shown and is an index into the history otherwise.
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

void Editor::start() {
    reply_.clear();
    typed_.clear();
    cursor_ = 0;
    recalled_ = history_.size();
}

void Editor::recall(std::size_t entry) {
    // The new reply is saved only on the way out of it, before recalled_ changes. Going further up
    // leaves typed_ alone, so coming down past the last entry brings it back. Changes made to a
    // recalled entry are dropped on the next move, since history_ is not written here.
    if (recalled_ == history_.size()) {
        typed_ = reply_;
    }
    recalled_ = entry;
    reply_ = entry == history_.size() ? typed_ : history_[entry];
    cursor_ = reply_.size();
}

void Editor::insert(std::string_view characters) {
    reply_.insert(cursor_, characters);
    cursor_ += characters.size();
}

Outcome Editor::apply(Press press) {
    switch (press.key) {
        case Key::character:
            // The post-increment inserts at the old cursor and leaves the cursor past the new
            // byte.
            reply_.insert(cursor_++, 1, press.byte);
            break;
        case Key::enter:
            if (!reply_.empty() && (history_.empty() || history_.back() != reply_)) {
                history_.push_back(reply_);
            }
            return Outcome::finished;
        case Key::left:
            cursor_ -= cursor_ > 0 ? 1 : 0;
            break;
        case Key::right:
            cursor_ += cursor_ < reply_.size() ? 1 : 0;
            break;
        case Key::word_left:
            while (cursor_ > 0 && is_blank(reply_[cursor_ - 1])) {
                --cursor_;
            }
            while (cursor_ > 0 && !is_blank(reply_[cursor_ - 1])) {
                --cursor_;
            }
            break;
        case Key::word_right:
            while (cursor_ < reply_.size() && !is_blank(reply_[cursor_])) {
                ++cursor_;
            }
            while (cursor_ < reply_.size() && is_blank(reply_[cursor_])) {
                ++cursor_;
            }
            break;
        case Key::home:
            cursor_ = 0;
            break;
        case Key::end:
            cursor_ = reply_.size();
            break;
        case Key::backspace:
            if (cursor_ > 0) {
                reply_.erase(--cursor_, 1);
            }
            break;
        case Key::end_of_input:
            // Only an empty reply ends the input. Otherwise the key erases under the cursor, and
            // at the end of the reply it does nothing.
            if (reply_.empty()) {
                return Outcome::ended;
            }
            [[fallthrough]];
        case Key::erase:
            if (cursor_ < reply_.size()) {
                reply_.erase(cursor_, 1);
            }
            break;
        case Key::erase_start:
            reply_.erase(0, cursor_);
            cursor_ = 0;
            break;
        case Key::erase_end:
            reply_.erase(cursor_);
            break;
        case Key::erase_word: {
            std::size_t from = cursor_;
            while (from > 0 && is_blank(reply_[from - 1])) {
                --from;
            }
            while (from > 0 && !is_blank(reply_[from - 1])) {
                --from;
            }
            reply_.erase(from, cursor_ - from);
            cursor_ = from;
            break;
        }
        case Key::up:
            if (recalled_ > 0) {
                recall(recalled_ - 1);
            }
            break;
        case Key::down:
            if (recalled_ < history_.size()) {
                recall(recalled_ + 1);
            }
            break;
        case Key::none:
        case Key::ignored:
        case Key::position:
            break;
    }
    return Outcome::edited;
}

}  // namespace console::editing
