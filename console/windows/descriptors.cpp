// Standard input, output and error as a pipe, a file or NUL, in binary.
#include "windows/descriptors.hpp"

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "core/bytes.hpp"
#include "windows/events.hpp"

namespace console::platform::windows {

// A "\r" at the end of one chunk is held in carriage_return_ and settled by the next call: "a\r"
// then "\nb" gives "a" then "\nb", while "\r" then "x" gives nothing, then "\rx", the one byte
// beyond size.
std::size_t LineBreaks::convert(const char* in, std::size_t size, char* out) {
    std::size_t made = 0;
    const char* const end = in + size;
    while (in != end) {
        if (carriage_return_) {
            carriage_return_ = false;
            if (*in != '\n') {
                out[made++] = '\r';
            }
        }
        // After a held "\r" this may find another at once: the run is then empty and the new one
        // is held, so "\r\r\n" gives "\r\n".
        const char* const run_end = detail::find_byte(in, end, '\r');
        std::memcpy(out + made, in, static_cast<std::size_t>(run_end - in));
        made += static_cast<std::size_t>(run_end - in);
        in = run_end;
        if (in != end) {
            carriage_return_ = true;  // held until the next byte shows what it is
            ++in;
        }
    }
    return made;
}

// Gives out a "\r" that no byte followed before the input ended; clearing the flag makes a second
// call return 0.
std::size_t LineBreaks::end(char* out) {
    const bool left = carriage_return_;
    carriage_return_ = false;
    if (left) {
        out[0] = '\r';
    }
    return left ? 1 : 0;
}

DescriptorSource::DescriptorSource() : kind_(GetFileType(GetStdHandle(STD_INPUT_HANDLE))) {}

std::size_t DescriptorSource::read(char* data, std::size_t size, int& error) {
    const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    DWORD got = 0;
    // Asked before ReadFile, so that a read begun after the event doesn't wait.
    if (stop_event != 0) {
        error = stopped_or(0);
        return 0;
    }
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        error = system_error(ERROR_INVALID_HANDLE);
        return 0;
    }
    if (!ReadFile(handle, data, static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30)), &got,
                  nullptr)) {
        // A pipe whose writer has gone has ended.
        const DWORD failure = GetLastError();
        // The event's reason goes before the system's, since the handler's cancel makes ReadFile
        // fail too.
        error = stopped_or(failure == ERROR_BROKEN_PIPE ? 0 : failure_reason());
        return 0;
    }
    if (got == 0) {
        error = stopped_or(0);
    }
    return got;
}

bool DescriptorSource::ready() {
    if (kind_ != FILE_TYPE_PIPE) {
        return true;  // a file or a device never makes the program wait
    }
    // Where a pipe can't be peeked, it is taken as empty: the prompt shows before the wait.
    DWORD waiting = 0;
    return PeekNamedPipe(GetStdHandle(STD_INPUT_HANDLE), nullptr, 0, nullptr, &waiting, nullptr) &&
           waiting > 0;
}

DescriptorSink::DescriptorSink(int descriptor, bool pipe)
    : handle_(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor))), pipe_(pipe) {
    _setmode(descriptor, _O_BINARY);
}

DescriptorSink::~DescriptorSink() {
    if (!writer_.abandoned()) {
        std::free(converted_);
    }
}

bool DescriptorSink::write(const char* data, std::size_t size, int& error) {
    if (handle_ == INVALID_HANDLE_VALUE || handle_ == nullptr) {
        error = system_error(ERROR_INVALID_HANDLE);
        return false;
    }
    // Must come before the buffer is grown or refilled: the writer's thread may still be reading
    // it.
    if (writer_.abandoned()) {
        error = stopped_or(EIO);
        return false;
    }
    // Room for the worst case, a block of nothing but "\n". If realloc fails, the old buffer and
    // room_ stay valid for a smaller write.
    if (room_ < 2 * size) {
        char* const grown = static_cast<char*>(std::realloc(converted_, 2 * size));
        if (grown == nullptr) {
            error = ENOMEM;
            return false;
        }
        converted_ = grown;
        room_ = 2 * size;
    }
    char* out = converted_;
    const char* const end = data + size;
    // "a\nb" becomes "a\r\nb", 3 bytes to 4; a "\r" already before the "\n" is kept, giving
    // "\r\r\n".
    while (data != end) {
        const char* const run_end = detail::find_byte(data, end, '\n');
        std::memcpy(out, data, static_cast<std::size_t>(run_end - data));
        out += run_end - data;
        data = run_end;
        if (data != end) {
            *out++ = '\r';
            *out++ = '\n';
            ++data;
        }
    }
    const std::size_t made = static_cast<std::size_t>(out - converted_);
    if (pipe_) {
        // Returns once the thread has written the bytes or the write is given up, so the buffer is
        // free for reuse unless abandoned() holds.
        return writer_.write(handle_, converted_, made, error);
    }
    error = write_whole(handle_, converted_, made);
    return error == 0;
}

}  // namespace console::platform::windows
