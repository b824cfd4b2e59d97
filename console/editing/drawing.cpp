// The line editor's drawing: the bytes that bring the screen from what it shows to the reply.
#include <algorithm>

#include "editing/line_editor.hpp"

namespace console::editing {

std::string move(std::size_t from, std::size_t to, std::size_t start, std::size_t width) {
    std::string bytes;
    if (from == to) {
        return bytes;
    }
    const std::size_t row_from = (start + from) / width;
    const std::size_t row_to = (start + to) / width;
    const std::size_t column_from = (start + from) % width;
    const std::size_t column_to = (start + to) % width;
    if (row_to < row_from) {
        bytes += "\x1b[" + std::to_string(row_from - row_to) + "A";
    } else if (row_to > row_from) {
        bytes += "\x1b[" + std::to_string(row_to - row_from) + "B";
    }
    // Along the row from where the cursor is, whatever stands before the reply on its row.
    if (column_to < column_from) {
        bytes += "\x1b[" + std::to_string(column_from - column_to) + "D";
    } else if (column_to > column_from) {
        bytes += "\x1b[" + std::to_string(column_to - column_from) + "C";
    }
    return bytes;
}

std::size_t place_after(std::string_view line, std::size_t width) {
    width = std::max<std::size_t>(width, 1);
    std::size_t place = 0;
    for (const char c : line) {
        if (c != '\t') {
            ++place;
        } else if (place == 0 || place % width != 0) {  // a tab in the pending wrap stays
            const std::size_t column = place % width;
            const std::size_t stop = std::min((column / 8 + 1) * 8, width - 1);
            place += stop > column ? stop - column : 0;
        }
    }
    return place;
}

std::size_t columns_before(std::string_view prompt, std::size_t at, std::size_t width) {
    width = std::max<std::size_t>(width, 1);
    for (std::size_t before = 1; before < width; ++before) {
        if (place_after(std::string(before, ' ') + std::string(prompt), width) % width == at) {
            return before;
        }
    }
    return 0;
}

Rewritten rewrite_at(std::size_t place, bool at_end, std::size_t foreign, std::size_t old_width,
                     std::size_t width, int row, int column) {
    old_width = std::max<std::size_t>(old_width, 1);
    width = std::max<std::size_t>(width, 1);
    const auto at = static_cast<std::size_t>(column > 0 ? column - 1 : 0);
    // Re-wrapping may leave the cursor in the pending wrap of the row before, which a terminal
    // tells as its last column or the one after it; and a line that filled its last row was
    // followed by a line break, which re-wrapping keeps, the cursor on the row after it.
    const bool pending = column > 0 && place > 0 && place % width == 0 && at + 1 >= width;
    const bool broken = column == 1 && at_end && place > 0 && place % old_width == 0;
    const bool rewrapped = (column > 0 && at == place % width) || pending || broken;
    const std::size_t used = rewrapped ? width : old_width;
    const std::size_t cursor_row = broken    ? (place + used - 1) / used
                                   : pending ? place / used - 1
                                             : place / used;
    const std::size_t above = row > 0 ? static_cast<std::size_t>(row - 1) : cursor_row;
    const std::size_t foreign_row = std::min(foreign / used, cursor_row);
    Rewritten r;
    const std::size_t up = std::min(cursor_row - foreign_row, above);
    r.from = up == above && cursor_row > above ? (cursor_row - up) * used : foreign;
    r.bytes = up > 0 ? "\x1b[" + std::to_string(up) + "A\r" : std::string("\r");
    if (r.from % used > 0) {
        r.bytes += "\x1b[" + std::to_string(std::min(r.from % used, width - 1)) + "C";
    }
    return r;
}

std::string shown_text(const std::string& reply, std::size_t start, std::size_t width,
                       std::size_t* cursor) {
    width = std::max<std::size_t>(width, 1);
    start %= width;
    if (reply.find('\t') == std::string::npos) {
        return reply;
    }
    std::string text;
    text.reserve(reply.size() + 8);
    std::size_t place = reply.size();
    for (std::size_t i = 0; i < reply.size(); ++i) {
        if (i == *cursor) {
            place = text.size();
        }
        if (reply[i] != '\t') {
            text += reply[i];
            continue;
        }
        const std::size_t column = (start + text.size()) % width;
        text.append(std::max<std::size_t>(std::min((column / 8 + 1) * 8, width) - column, 1), ' ');
    }
    *cursor = *cursor >= reply.size() ? text.size() : place;
    return text;
}

std::string draw(Shown& shown, const std::string& reply, std::size_t cursor, std::size_t start,
                 std::size_t width) {
    width = std::max<std::size_t>(width, 1);
    start %= width;
    const std::string text = shown_text(reply, start, width, &cursor);
    const auto differ =
        std::mismatch(shown.text.begin(), shown.text.end(), text.begin(), text.end());
    const auto first = static_cast<std::size_t>(differ.first - shown.text.begin());
    std::string bytes;
    if (first < text.size() || first < shown.text.size()) {
        bytes += move(shown.cursor, first, start, width);
        bytes.append(text, first, std::string::npos);
        // Only characters just written leave the cursor in the last column's pending wrap.
        if (first < text.size() && (start + text.size()) % width == 0) {
            bytes += "\r\n";
        }
        if (text.size() < shown.text.size()) {
            bytes += "\x1b[J";
        }
        shown.written = shown.written || first < text.size();
        shown.cursor = text.size();
        shown.text = text;
    }
    bytes += move(shown.cursor, cursor, start, width);
    shown.cursor = cursor;
    return bytes;
}

std::string enter(Shown& shown, const std::string& reply, std::size_t start, std::size_t width) {
    width = std::max<std::size_t>(width, 1);
    std::string bytes = draw(shown, reply, reply.size(), start, width);
    // A reply that fills its last row has already gone on to the next one; so has the cursor of
    // an empty reply after a prompt that fills its row, once characters were written there.
    const bool filled_prompt = start > 0 && start % width == 0;
    const bool on_next_row = shown.text.empty() ? filled_prompt && shown.written
                                                : (start % width + shown.text.size()) % width == 0;
    if (!on_next_row) {
        bytes += '\n';
    }
    shown = {};
    return bytes;
}

}  // namespace console::editing
