// Standard input and output on Windows, wired: a console is read and written as characters, a
// pipe, a file or NUL in binary, with "\r\n" as the line break. Closing the console window ends
// the input, and a window made for the program alone waits for a key before it closes.
#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "core/command_line.hpp"
#include "core/encoding.hpp"
#include "core/format.hpp"
#include "platform.hpp"
#include "windows/console_io.hpp"
#include "windows/descriptors.hpp"
#include "windows/events.hpp"

namespace console::platform {
namespace {

using windows::ConsoleSink;
using windows::ConsoleSource;
using windows::DescriptorSink;
using windows::DescriptorSource;
using windows::is_console;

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

Source& standard_source(Output&) {
    // The reading thread's own handle, for the handler's cancel; should neither call give one,
    // the handler can't cut a waiting read short, and Windows ends the program once its time
    // is up, as it would without the handler.
    if (!DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                         &reading_thread, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        reading_thread = OpenThread(THREAD_TERMINATE, FALSE, GetCurrentThreadId());
    }
    SetConsoleCtrlHandler(on_console_event, TRUE);
    static encoding::ConvertedSource<windows::LineBreaks> source(raw_standard_source());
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

std::size_t typed_argument(int index, const char* argument, char (&out)[kArgumentShown + 2],
                           bool& whole) {
    std::size_t made = 0;
    whole = true;
    const wchar_t* const typed = command_line::argument(GetCommandLineW(), index);
    if (typed == nullptr) {  // a command line the C runtime read otherwise: its bytes
        const std::size_t length = std::strlen(argument);
        made = std::min(length, kArgumentShown);
        whole = made == length;
        std::memcpy(out, argument, made);
        return made;
    }
    encoding::Utf16Decoder decoder;
    command_line::ArgumentReader<wchar_t> reader(typed);
    for (wchar_t unit = 0; reader.next(unit);) {
        if (made == kArgumentShown) {
            whole = false;
            break;
        }
        if (const int byte = decoder.decode(static_cast<char16_t>(unit)); byte >= 0) {
            out[made++] = static_cast<char>(byte);
        }
    }
    return made;
}

bool is_help(std::string_view argument) {
    return argument == "/?";
}

const char* other_options() {
    return "  /?         muestra esta ayuda y termina\n";
}

const char* manual() {
    return "La gu\xED"
           "a: LEEME.txt, junto a %s.exe\n";
}

// A window made for the program alone would close with its results the moment the program
// ends, so it waits for a key first, as the system's own pause does; not once the console has
// gone away.
void at_end(Output& out, bool input_failed) {
    if (!input_failed && windows::alone_at_its_console()) {
        CONSOLE_SCREEN_BUFFER_INFO screen{};
        const bool line_begun =
            !GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &screen) ||
            screen.dwCursorPosition.X != 0;
        print_to(out, line_begun ? "\n" : "");
        print_to(out, "Presione una tecla para continuar . . .");
        out.flush();
        windows::wait_for_a_key();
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
            return "Se cerr\xF3 la ventana de la consola";
        case CTRL_LOGOFF_EVENT:
            return "El usuario cerr\xF3 la sesi\xF3n";
        case CTRL_SHUTDOWN_EVENT:
            return "El sistema se est\xE1 apagando";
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

Words describe(int reason) {
    Words words{};
    try {
        const std::string text = words_for(reason);
        text.copy(words.text, sizeof words.text - 1);
    } catch (const std::bad_alloc&) {
        std::strncpy(words.text, std::strerror(ENOMEM), sizeof words.text - 1);
    }
    return words;
}

bool shows_system_words(int reason) {
    return reason >= kSystemError && is_console(GetStdHandle(STD_ERROR_HANDLE));
}

bool write_system_words(int reason) {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    wchar_t* text = nullptr;
    DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(reason - kSystemError), 0, reinterpret_cast<wchar_t*>(&text), 0,
        nullptr);
    while (length > 0 &&
           (text[length - 1] == L'\n' || text[length - 1] == L'\r' || text[length - 1] == L' ')) {
        --length;
    }
    DWORD written = 0;
    const bool shown = length > 0 && WriteConsoleW(handle, text, length, &written, nullptr);
    LocalFree(text);
    return shown;
}

}  // namespace console::platform