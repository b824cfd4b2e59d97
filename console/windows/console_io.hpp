// A Windows console as the program reads and writes it: characters, whatever its code page, as
// Windows-1252 bytes; and the key that a window of the program's own waits for at its end.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "core/encoding.hpp"
#include "core/input.hpp"
#include "core/output.hpp"

namespace console::platform::windows {

bool is_console(HANDLE handle);

// Typed characters become Windows-1252 ("?" for those it lacks, one for a pair of surrogates);
// Ctrl-Z at the start of a line ends the input.
class ConsoleSource : public Source {
  public:
    explicit ConsoleSource(HANDLE console) : console_(console) {}
    std::size_t read(char* data, std::size_t size, int& error) override;

  private:
    HANDLE console_;
    encoding::Utf16Decoder decoder_;
    bool at_line_start_ = true;
    bool ended_ = false;  // by Ctrl-Z
};

// Each byte written as its character, "\n" as "\r\n".
class ConsoleSink : public Sink {
  public:
    explicit ConsoleSink(HANDLE console) : console_(console) {}
    bool write(const char* data, std::size_t size, int& error) override;

  private:
    HANDLE console_;
    std::wstring wide_;
};

// Whether the program is the only process on its console, as when Windows made the console
// for it (a double click, a shortcut), and its input and output are that console. (With its
// input elsewhere no key could end the wait.)
bool alone_at_its_console();

// Waits for one key pressed at the console that gives a character, from kPauseDeaf
// milliseconds after the wait begins.
constexpr unsigned kPauseDeaf = 330;
void wait_for_a_key();

}  // namespace console::platform::windows
