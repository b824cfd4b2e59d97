// The line editor's POSIX parts: its source at a terminal, the terminal's editing mode, and the
// screen of the reply being edited.
#pragma once

#include <termios.h>

#include <cstddef>
#include <string>

#include "core/input.hpp"
#include "core/output.hpp"
#include "editing/line_editor.hpp"

namespace console::platform::posix {

// The line editor, where standard input and output are one terminal set for line input with
// echo, that can move its cursor; otherwise null. It reads `raw`, the terminal's bytes, and
// decodes them from UTF-8 itself where `utf8`, so that every wait for more bytes is the one
// that signals cut short; `typed` is the same input converted, for a terminal found no
// longer set for editing when the first reply starts.
Source* editing_source(Source& raw, Source& typed, bool utf8, Output& out);

// Puts the terminal's settings back where the editor changed them.
void stop_editing();

// The editing mode: no echo, no line discipline, keys as they come. Taken only from settings
// for line input with echo, which `usual` receives; false, and nothing changed, otherwise.
bool enter_editing_mode(termios& usual);
void leave_editing_mode();
// Whether the program was resumed after a stop since the last call.
bool resumed();

// The screen of the reply being edited.
class EditingScreen {
  public:
    explicit EditingScreen(Output& out) : out_(out) {}
    // A new reply, after the prompt printed so far.
    void begin();
    // Asks the terminal where the cursor is.
    void ask();
    // Where the terminal has the reply's start: its column, from 1. Text before the prompt on
    // its row that the program did not write (a shell's, keys echoed before it started) moves
    // the reply on by as much.
    void place(int column);
    void draw(const std::string& reply, std::size_t cursor);
    // Whether the terminal's width is no longer the one the reply was drawn at.
    bool width_changed() const;
    // The prompt's last line and the reply again: after a stop, on the row the shell left;
    // after a new width, where they are, the terminal's cursor at `row` and `column` (from 1;
    // 0 when unknown) telling whether it re-wrapped the rows to the new width.
    void redraw(const std::string& reply, std::size_t cursor, bool after_a_stop, int row,
                int column);
    // The reply finished: the cursor on the next row.
    void enter(const std::string& reply);

  private:
    void show(const std::string& bytes);

    Output& out_;
    editing::Shown shown_;
    std::string prompt_;
    bool kept_ = true;         // the prompt's last line is all in prompt_
    std::size_t foreign_ = 0;  // columns of text before the prompt's last line not the program's
    std::size_t start_ = 0;    // the reply's place on its line, the prompt's rows counted
    std::size_t width_ = 80;
};

}  // namespace console::platform::posix
