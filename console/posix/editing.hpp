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
    void draw(const std::string& reply, std::size_t cursor);
    // The prompt's last line and the reply again, after a stop or a new size.
    void redraw(const std::string& reply, std::size_t cursor, bool after_a_stop);
    // The reply finished: the cursor on the next row.
    void enter(const std::string& reply);

  private:
    void show(const std::string& bytes);

    Output& out_;
    editing::Shown shown_;
    std::string prompt_;
    std::size_t start_ = 0;
    std::size_t width_ = 80;
};

}  // namespace console::platform::posix
