// Standard input, output and error as a pipe, a file or NUL: read and written in binary, with
// "\r\n" as the line break.
#pragma once

#include <windows.h>

#include <cstddef>

#include "core/input.hpp"
#include "core/output.hpp"
#include "windows/pipe_writer.hpp"

namespace console::platform::windows {

// Takes "\r\n" as one line break, as the platform's text mode does, also when a chunk ends
// between the two; every other byte, 0x1A included, passes unchanged.
class LineBreaks {
  public:
    // Writes at most size + 1 bytes to `out`. The runs between carriage returns are copied
    // whole.
    std::size_t convert(const char* in, std::size_t size, char* out);
    std::size_t end(char* out);

  private:
    bool carriage_return_ = false;
};

// Standard input as a pipe, a file or NUL.
class DescriptorSource : public Source {
  public:
    DescriptorSource();
    std::size_t read(char* data, std::size_t size, int& error) override;
    bool ready() override;

  private:
    DWORD kind_;
};

// Standard output or error. Each "\n" becomes "\r\n"; a pipe is written through a PipeWriter.
class DescriptorSink : public Sink {
  public:
    DescriptorSink(int descriptor, bool pipe);
    DescriptorSink(const DescriptorSink&) = delete;
    DescriptorSink& operator=(const DescriptorSink&) = delete;
    ~DescriptorSink() override;
    bool write(const char* data, std::size_t size, int& error) override;

  private:
    HANDLE handle_;
    bool pipe_;
    PipeWriter writer_;
    char* converted_ = nullptr;  // grown once to twice the largest block, never shrunk
    std::size_t room_ = 0;
};

}  // namespace console::platform::windows
