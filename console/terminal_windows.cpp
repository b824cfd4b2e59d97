// Standard input and output on Windows: a console is read with ReadConsoleW and written with
// WriteConsoleW, whatever its code page; a pipe, a file or NUL is read and written in binary,
// with "\r\n" as the line break. Closing the console window ends the input, and a window made
// for the program alone waits for a key before it closes.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "terminal_windows.hpp"

#include "encoding.hpp"
#include "format.hpp"
#include "platform.hpp"

namespace console::platform {
namespace {

// A failed call's reason, in the system's own words; a call that failed without saying why is a
// fault of the device.
int failure_reason() {
    const DWORD error = GetLastError();
    return system_error(error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error);
}

// The console event that closed the window, logged off or shut down, or 0. It ends the input.
volatile LONG stop_event = 0;
// The thread that reads standard input, whose waiting read the event cancels.
HANDLE reading_thread = nullptr;
// Set once the program has finished with its console; only then may Windows end it.
volatile LONG finished = 0;
// Signalled with the event, for the waits that it ends, and when it came.
const HANDLE stop_signal = CreateEventW(nullptr, TRUE, FALSE, nullptr);
volatile LONG64 stop_tick = 0;

// The milliseconds that a write may still wait after the event: what is left of the half
// second after it, and never less than a tenth, in which a pipe that takes its bytes does.
DWORD grace_left() {
    const LONG64 left = stop_tick + 500 - static_cast<LONG64>(GetTickCount64());
    return left > 100 ? static_cast<DWORD>(left) : 100;
}

// The reason for a read that the event cut short, or `otherwise`.
int stopped_or(int otherwise) {
    return stop_event != 0 ? -static_cast<int>(stop_event) : otherwise;
}

// Takes "\r\n" as one line break, as the platform's text mode does, also when a chunk ends
// between the two; every other byte, 0x1A included, passes unchanged.
class LineBreaks {
  public:
    // Writes at most size + 1 bytes to `out`. The runs between carriage returns are copied
    // whole.
    std::size_t convert(const char* in, std::size_t size, char* out) {
        std::size_t made = 0;
        const char* const end = in + size;
        while (in != end) {
            if (carriage_return_) {
                carriage_return_ = false;
                if (*in != '\n') {
                    out[made++] = '\r';
                }
            }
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
    DescriptorSource() : kind_(GetFileType(GetStdHandle(STD_INPUT_HANDLE))) {}
    std::size_t read(char* data, std::size_t size, int& error) override {
        const HANDLE handle = GetStdHandle(STD_INPUT_HANDLE);
        DWORD got = 0;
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
            error = stopped_or(failure == ERROR_BROKEN_PIPE ? 0 : failure_reason());
            return 0;
        }
        if (got == 0) {
            error = stopped_or(0);
        }
        return got;
    }
    bool ready() override {
        if (kind_ != FILE_TYPE_PIPE) {
            return true;  // a file or a device never makes the program wait
        }
        // Where a pipe can't be peeked, it is taken as empty: the prompt shows before the wait.
        DWORD waiting = 0;
        return PeekNamedPipe(GetStdHandle(STD_INPUT_HANDLE), nullptr, 0, nullptr, &waiting,
                             nullptr) &&
               waiting > 0;
    }

  private:
    DWORD kind_;
};

// Writes every byte with WriteFile itself, for its reason: the C runtime's _write, under Wine,
// answers a pipe whose reader went away in the middle of the output with EINVAL and no system
// error. The reason, or 0.
int write_whole(HANDLE handle, const char* next, std::size_t left) {
    while (left > 0) {
        DWORD put = 0;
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

// Writes to a pipe from a thread of its own, so that a close event can give up a write that
// the pipe's reader holds back: the program goes on to store its records and end, and the
// thread is left waiting with bytes that are never touched again.
class PipeWriter {
  public:
    // Writes every byte, and says whether it did; false with `error` after a failed write,
    // and where a close event came while the write waited (for half a second after the event,
    // or a tenth for a write begun later), with the event as the reason.
    bool write(HANDLE handle, const char* data, std::size_t size, int& error) {
        if (abandoned_ || !started()) {
            error = abandoned_ ? stopped_or(EIO) : failure_reason();
            return false;
        }
        handle_ = handle;
        data_ = data;
        size_ = size;
        SetEvent(go_);
        const HANDLE waits[] = {done_, stop_signal};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0 &&
            WaitForSingleObject(done_, grace_left()) != WAIT_OBJECT_0) {
            abandoned_ = true;
            error = stopped_or(EIO);
            return false;
        }
        error = error_;
        return error_ == 0;
    }
    // Whether a write was given up and its bytes may still be read.
    bool abandoned() const { return abandoned_; }

  private:
    bool started() {
        if (thread_ == nullptr) {
            go_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            done_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            thread_ = go_ != nullptr && done_ != nullptr && stop_signal != nullptr
                          ? CreateThread(nullptr, 0, run, this, 0, nullptr)
                          : nullptr;
        }
        return thread_ != nullptr;
    }
    static DWORD WINAPI run(void* self) {
        auto& writer = *static_cast<PipeWriter*>(self);
        while (WaitForSingleObject(writer.go_, INFINITE) == WAIT_OBJECT_0) {
            writer.error_ = write_whole(writer.handle_, writer.data_, writer.size_);
            SetEvent(writer.done_);
        }
        return 0;
    }

    HANDLE go_ = nullptr;
    HANDLE done_ = nullptr;
    HANDLE thread_ = nullptr;
    bool abandoned_ = false;
    HANDLE handle_ = nullptr;
    const char* data_ = nullptr;
    std::size_t size_ = 0;
    int error_ = 0;
};

// Standard output or error as a pipe, a file or NUL, in binary.
class DescriptorSink : public Sink {
  public:
    DescriptorSink(int descriptor, bool pipe)
        : handle_(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor))), pipe_(pipe) {
        _setmode(descriptor, _O_BINARY);
    }
    ~DescriptorSink() override {
        if (!writer_.abandoned()) {
            std::free(converted_);
        }
    }
    // Each "\n" becomes "\r\n"; the runs between them are copied whole.
    bool write(const char* data, std::size_t size, int& error) override {
        if (handle_ == INVALID_HANDLE_VALUE || handle_ == nullptr) {
            error = system_error(ERROR_INVALID_HANDLE);
            return false;
        }
        if (writer_.abandoned()) {
            error = stopped_or(EIO);
            return false;
        }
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
            return writer_.write(handle_, converted_, made, error);
        }
        error = write_whole(handle_, converted_, made);
        return error == 0;
    }

  private:
    HANDLE handle_;
    bool pipe_;
    PipeWriter writer_;
    char* converted_ = nullptr;  // grown once to twice the largest block, never shrunk
    std::size_t room_ = 0;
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
            if (stop_event != 0 || !ReadConsoleW(console_, typed, want, &got, nullptr)) {
                error = stopped_or(failure_reason());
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
                } else if (const int byte = decoder_.decode(static_cast<char16_t>(c)); byte >= 0) {
                    data[bytes++] = static_cast<char>(byte);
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
    encoding::Utf16Decoder decoder_;
    bool at_line_start_ = true;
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
                error = failure_reason();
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

// Whether the program is the only process on its console, as when Windows made the console
// for it (a double click, a shortcut), and its input and output are that console. (With its
// input elsewhere no key could end the wait.)
bool alone_at_its_console() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1 &&
           is_console(GetStdHandle(STD_OUTPUT_HANDLE)) &&
           is_console(GetStdHandle(STD_INPUT_HANDLE));
}

// Waits for one key pressed at the console that gives a character.
void wait_for_a_key() {
    const HANDLE keyboard =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (keyboard == INVALID_HANDLE_VALUE) {
        return;
    }
    // Keys typed before the pause (a reply typed ahead, an Enter pressed twice) don't end it.
    FlushConsoleInputBuffer(keyboard);
    INPUT_RECORD record{};
    DWORD got = 0;
    // Only a key that gives a character: not a lone Ctrl, Alt, Shift or Caps Lock, as when
    // switching windows or copying the results.
    while (stop_event == 0 && ReadConsoleInputW(keyboard, &record, 1, &got) && got == 1 &&
           !(record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
             record.Event.KeyEvent.uChar.UnicodeChar != 0)) {
    }
    CloseHandle(keyboard);
}

}  // namespace

// The close, logoff and shutdown events cancel the waiting read, again and again until the
// program has finished (a read may only just be starting), and return once it has, or after a
// bound well inside the five seconds that Windows waits. The program then ends with its own
// status before the system would end it.
BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT && event != CTRL_SHUTDOWN_EVENT) {
        return FALSE;
    }
    if (InterlockedCompareExchange(&stop_event, static_cast<LONG>(event), 0) == 0) {
        stop_tick = static_cast<LONG64>(GetTickCount64());
        SetEvent(stop_signal);
    }
    const ULONGLONG deadline = GetTickCount64() + 3000;
    while (finished == 0 && GetTickCount64() < deadline) {
        CancelSynchronousIo(reading_thread);
        Sleep(20);
    }
    Sleep(static_cast<DWORD>(std::min<ULONGLONG>(1000, deadline + 1000 - GetTickCount64())));
    return TRUE;
}

Source& standard_source(Output&) {
    // The reading thread's own handle, for the handler's cancel; should neither call give one,
    // the handler can't cut a waiting read short, and Windows ends the program once its time
    // is up, as it would without the handler.
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                         &reading_thread, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        reading_thread = OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId());
    }
    SetConsoleCtrlHandler(on_console_event, TRUE);
    static encoding::ConvertedSource<LineBreaks> source(raw_standard_source());
    return source;
}

Sink& standard_sink() {
    const HANDLE handle = GetStdHandle(STD_OUTPUT_HANDLE);
    if (is_console(handle)) {
        static ConsoleSink console(handle);
        return console;
    }
    static DescriptorSink descriptor(1, GetFileType(handle) == FILE_TYPE_PIPE);
    return descriptor;
}

bool is_help(std::string_view argument) {
    return argument == "/?";
}

const char* manual() {
    return "El manual: LEEME.txt, junto a %s.exe\n";
}

// A window made for the program alone would close with its results the moment the program
// ends, so it waits for a key first, as the system's own pause does; not once the console has
// gone away.
void at_end(Output& out, bool input_failed) {
    if (!input_failed && alone_at_its_console()) {
        CONSOLE_SCREEN_BUFFER_INFO screen{};
        const bool line_begun =
            !GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &screen) ||
            screen.dwCursorPosition.X != 0;
        print_to(out, line_begun ? "\n" : "");
        print_to(out, "Presione una tecla para continuar . . .");
        out.flush();
        wait_for_a_key();
        print_to(out, "\n");
        out.flush();
    }
    InterlockedExchange(&finished, 1);
}

namespace {

// The system's message for `error`, in the system's language, as Windows-1252 bytes.
std::string system_message(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message;
    encoding::Utf16Decoder decoder;
    for (DWORD i = 0; i < length; ++i) {
        if (const int byte = decoder.decode(static_cast<char16_t>(text[i])); byte >= 0) {
            message += static_cast<char>(byte);
        }
    }
    LocalFree(text);
    while (!message.empty() &&
           (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return message.empty() ? "Error " + std::to_string(error) : message;
}

}  // namespace

namespace {

std::string words_for(int reason) {
    if (reason >= kSystemError) {
        return system_message(static_cast<DWORD>(reason - kSystemError));
    }
    switch (-reason) {
        case CTRL_CLOSE_EVENT:
            return "Console window closed";
        case CTRL_LOGOFF_EVENT:
            return "User logged off";
        case CTRL_SHUTDOWN_EVENT:
            return "System shutting down";
        default:
            return std::strerror(reason);
    }
}

// Whether standard error is a pipe, asked before the program starts: later, where it is
// standard output's pipe too (2>&1), the question would wait behind a write that the pipe
// holds, as every call on one handle does while a write on it waits.
const bool error_to_pipe = GetFileType(GetStdHandle(STD_ERROR_HANDLE)) == FILE_TYPE_PIPE;

}  // namespace

// Standard error as standard output: a console given characters, a pipe written so that a
// close event gives up its lines too where the pipe's reader holds them back.
Sink& error_sink() {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    if (is_console(handle)) {
        static ConsoleSink console(handle);
        return console;
    }
    static DescriptorSink descriptor(2, error_to_pipe);
    return descriptor;
}

Reason describe(int reason) {
    Reason words{};
    try {
        const std::string text = words_for(reason);
        text.copy(words.text, sizeof words.text - 1);
    } catch (const std::bad_alloc&) {
        std::strncpy(words.text, std::strerror(ENOMEM), sizeof words.text - 1);
    }
    return words;
}

}  // namespace console::platform
