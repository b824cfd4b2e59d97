// A pipe written from a thread of its own, so that a close event can give up a write that the
// pipe's reader holds back.
#pragma once

#include <windows.h>

#include <cstddef>

namespace console::platform::windows {

// Writes every byte with WriteFile itself, for its reason: the C runtime's _write, under Wine,
// answers a pipe whose reader went away in the middle of the output with EINVAL and no system
// error. The reason, or 0.
int write_whole(HANDLE handle, const char* next, std::size_t left);

// The program goes on to store its records and end when a write is given up, and the thread is
// left waiting with bytes that are never touched again.
class PipeWriter {
  public:
    // Writes every byte, and says whether it did; false with `error` after a failed write,
    // and where a close event came while the write waited (for half a second after the event,
    // or a tenth for a write begun later), with the event as the reason.
    bool write(HANDLE handle, const char* data, std::size_t size, int& error);
    // Whether a write was given up and its bytes may still be read.
    bool abandoned() const { return abandoned_; }

  private:
    bool started();
    static DWORD WINAPI run(void* self);

    HANDLE go_ = nullptr;
    HANDLE done_ = nullptr;
    HANDLE thread_ = nullptr;
    bool abandoned_ = false;
    HANDLE handle_ = nullptr;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    int error_ = 0;
};

}  // namespace console::platform::windows
