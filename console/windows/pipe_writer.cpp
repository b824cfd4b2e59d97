// The pipe writer's thread, and the waits that a close event ends.
#include "windows/pipe_writer.hpp"

#include <algorithm>
#include <cerrno>

#include "windows/events.hpp"

namespace console::platform::windows {

int write_whole(HANDLE handle, const char* next, std::size_t left) {
    while (left > 0) {
        DWORD put = 0;
        // A call asks for at most 1 GiB, as WriteFile counts in a DWORD, so 3 GiB takes at least
        // three. A success that took no bytes counts as a failure, or the loop might never end.
        if (!WriteFile(handle, next, static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30)),
                       &put, nullptr) ||
            put == 0) {
            return failure_reason();
        }
        next += put;
        left -= put;
    }
    return 0;
}

bool PipeWriter::write(HANDLE handle, const char* data, std::size_t size, int& error) {
    // After a write is given up the thread may still be using the fields below, so no later write
    // may change them.
    if (abandoned_ || !started()) {
        error = abandoned_ ? stopped_or(EIO) : failure_reason();
        return false;
    }
    handle_ = handle;
    data_ = data;
    size_ = size;
    SetEvent(go_);
    const HANDLE waits[] = {done_, stop_signal};
    // When both are signalled the lower index wins, so a write already done counts as done;
    // otherwise the event leaves it `grace_left()` milliseconds more.
    if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 &&
        WaitForSingleObject(done_, grace_left()) != WAIT_OBJECT_0) {
        abandoned_ = true;
        error = stopped_or(EIO);
        return false;
    }
    error = error_;
    return error_ == 0;
}

bool PipeWriter::started() {
    if (thread_ == nullptr) {
        // Both events reset themselves as a wait takes them, so one write's `done_` can't answer
        // for the next.
        go_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        done_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        thread_ = go_ != nullptr && done_ != nullptr && stop_signal != nullptr
                      ? CreateThread(nullptr, 0, run, this, 0, nullptr)
                      : nullptr;
    }
    return thread_ != nullptr;
}

DWORD WINAPI PipeWriter::run(void* self) {
    auto& writer = *static_cast<PipeWriter*>(self);
    while (WaitForSingleObject(writer.go_, INFINITE) == WAIT_OBJECT_0) {
        // Stored before `done_` is signalled, since `write` reads it right after that wait.
        writer.error_ = write_whole(writer.handle_, writer.data_, writer.size_);
        SetEvent(writer.done_);
    }
    return 0;
}

}  // namespace console::platform::windows
