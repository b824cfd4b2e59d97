// The standard descriptors as the program reads and writes them: 0, 1 and 2 kept from being
// taken by a file the program opens, standard input as a source, and an output descriptor as a
// sink that waits for a pipe or a terminal in a way a stop request cuts short.
#pragma once

#include <sys/stat.h>

#include <cstddef>

#include "core/input.hpp"
#include "core/output.hpp"
#include "posix/signals.hpp"

namespace console::platform::posix {

// Whether descriptor `fd` (0, 1 or 2) was open when the program started. The number of a
// closed one is taken by /dev/null the first time this is asked (before any file is opened),
// so that no file the program opens (such as "notas.txt") becomes its standard input, output
// or error; the stream itself stays failed.
bool open_at_start(int fd);

// What descriptor `fd` (0, 1 or 2) is, asked of the system once: its fstat, all zero where it
// was closed at the start or can't be asked; and whether it is a terminal.
const struct stat& status_of(int fd);
bool terminal(int fd);

// Standard output or error as the program writes it: the descriptor as it was given, with the
// access it was given. A pipe, a terminal or a device is written where a stop request cuts a
// waiting write short; a socket is sent to without waiting, in messages it takes where it keeps
// them apart; a file is written as it is, since a file never keeps a write waiting.
class OutputDescriptor : public Sink {
  public:
    explicit OutputDescriptor(int fd) : fd_(fd) {}
    OutputDescriptor(const OutputDescriptor&) = delete;
    OutputDescriptor& operator=(const OutputDescriptor&) = delete;

    bool write(const char* data, std::size_t size, int& error) override;

  private:
    int fd_;
    bool prepared_ = false;
    Writing how_ = Writing::write;
};

// Standard input, read as it was given. A read that waits is cut short by a stop request; a
// terminal that was hung up reads as its end, with EIO as its reason.
class DescriptorSource : public Source {
  public:
    std::size_t read(char* data, std::size_t size, int& error) override;
    bool ready() override;
};

}  // namespace console::platform::posix
