// Standard input and output on Windows: a console is read with ReadConsoleW and written with
// WriteConsoleW, whatever its code page; a pipe, a file or NUL is read and written in binary,
// with "\r\n" as the line break.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>

#include "encoding.hpp"
#include "platform.hpp"

namespace console::platform {
namespace {

// The C library's words for a system error; `otherwise` for the errors it has no better one for.
int reason_of(DWORD error, int otherwise = EIO) {
    switch (error) {
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_BROKEN_PIPE:
        case ERROR_NO_DATA:
        case ERROR_PIPE_NOT_CONNECTED:
            return EPIPE;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        default:
            return otherwise;
    }
}

// Takes "\r\n" as one line break, as the platform's text mode does, also when a chunk ends
// between the two; every other byte, 0x1A included, passes unchanged.
class LineBreaks {
  public:
    // Writes at most size + 1 bytes to `out`.
    std::size_t convert(const char* in, std::size_t size, char* out) {
        std::size_t made = 0;
        for (std::size_t i = 0; i < size; ++i) {
            if (carriage_return_ && in[i] != '\n') {
                out[made++] = '\r';
            }
            carriage_return_ = in[i] == '\r';
            if (!carriage_return_) {
                out[made++] = in[i];
            }
        }
        return made;
    }
    std::size_t end(char* out) {
        const bool left = carriage_return_;
        carriage_return_ = false;
        if (left) {
            out[0] = '\r';
        }
        return left ? 1 : 0;
    }

  private:
    bool carriage_return_ = false;
};

// A pipe, a file or NUL, read in binary.
class DescriptorSource : public Source {
  public:
    DescriptorSource() : kind_(GetFileType(GetStdHandle(STD_INPUT_HANDLE))) {
        _setmode(0, _O_BINARY);
    }
    std::size_t read(char* data, std::size_t size, int& error) override {
        const int got = _read(0, data, static_cast<unsigned>(std::min<std::size_t>(size, INT_MAX)));
        if (got < 0) {
            // The runtime calls most failures EINVAL; the system's own error says more.
            error = reason_of(_doserrno, errno);
            return 0;
        }
        return static_cast<std::size_t>(got);
    }
    bool ready() override {
        if (kind_ != FILE_TYPE_PIPE) {
            return true;  // a file or a device never makes the program wait
        }
        DWORD waiting = 0;
        return !PeekNamedPipe(GetStdHandle(STD_INPUT_HANDLE), nullptr, 0, nullptr, &waiting,
                              nullptr) ||
               waiting > 0;
    }

  private:
    DWORD kind_;
};

class DescriptorSink : public Sink {
  public:
    DescriptorSink() { _setmode(1, _O_BINARY); }
    bool write(const char* data, std::size_t size, int& error) override {
        converted_.clear();
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == '\n') {
                converted_ += '\r';
            }
            converted_ += data[i];
        }
        const char* next = converted_.data();
        std::size_t left = converted_.size();
        while (left > 0) {
            const int put =
                _write(1, next, static_cast<unsigned>(std::min<std::size_t>(left, INT_MAX)));
            if (put <= 0) {
                error = put < 0 ? reason_of(_doserrno, errno) : EIO;
                return false;
            }
            next += put;
            left -= static_cast<std::size_t>(put);
        }
        return true;
    }

  private:
    std::string converted_;
};

// A console: typed characters become Windows-1252 ("?" for those it lacks, one for a pair of
// surrogates); Ctrl-Z at the start of a line ends the input.
class ConsoleSource : public Source {
  public:
    explicit ConsoleSource(HANDLE console) : console_(console) {}
    std::size_t read(char* data, std::size_t size, int& error) override {
        while (!ended_) {
            wchar_t typed[4096];
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 4096));
            DWORD got = 0;
            if (!ReadConsoleW(console_, typed, want, &got, nullptr)) {
                error = reason_of(GetLastError());
                return 0;
            }
            if (got == 0) {
                return 0;
            }
            std::size_t bytes = 0;
            for (DWORD i = 0; i < got && !ended_; ++i) {
                const wchar_t c = typed[i];
                if (at_line_start_ && c == 0x1A) {
                    ended_ = true;
                } else if (c >= 0xDC00 && c <= 0xDFFF && after_high_surrogate_) {
                    after_high_surrogate_ = false;  // the "?" of the pair is already out
                } else {
                    after_high_surrogate_ = c >= 0xD800 && c <= 0xDBFF;
                    data[bytes++] = after_high_surrogate_ ? '?' : encoding::windows_1252(c);
                    at_line_start_ = c == L'\n';
                }
            }
            if (bytes > 0) {
                return bytes;
            }
        }
        return 0;
    }

  private:
    HANDLE console_;
    bool at_line_start_ = true;
    bool after_high_surrogate_ = false;
    bool ended_ = false;  // by Ctrl-Z
};

class ConsoleSink : public Sink {
  public:
    explicit ConsoleSink(HANDLE console) : console_(console) {}
    bool write(const char* data, std::size_t size, int& error) override {
        wide_.clear();
        for (std::size_t i = 0; i < size; ++i) {
            if (data[i] == '\n') {
                wide_ += L'\r';
            }
            wide_ += static_cast<wchar_t>(encoding::unicode(static_cast<unsigned char>(data[i])));
        }
        const wchar_t* next = wide_.data();
        std::size_t left = wide_.size();
        while (left > 0) {
            DWORD put = 0;
            const DWORD want = static_cast<DWORD>(std::min<std::size_t>(left, 8192));
            if (!WriteConsoleW(console_, next, want, &put, nullptr) || put == 0) {
                error = reason_of(GetLastError());
                return false;
            }
            next += put;
            left -= put;
        }
        return true;
    }

  private:
    HANDLE console_;
    std::wstring wide_;
};

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// Standard input as typed or as stored; either way its lines end in "\r\n".
Source& raw_standard_source() {
    const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
    if (is_console(handle)) {
        static ConsoleSource console(handle);
        return console;
    }
    static DescriptorSource descriptor;
    return descriptor;
}

}  // namespace

Source& standard_source() {
    static encoding::ConvertedSource<LineBreaks> source(raw_standard_source());
    return source;
}

Sink& standard_sink() {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (is_console(handle)) {
        static ConsoleSink console(handle);
        return console;
    }
    static DescriptorSink descriptor;
    return descriptor;
}

}  // namespace console::platform
