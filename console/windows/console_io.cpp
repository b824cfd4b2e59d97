// A Windows console read with ReadConsoleW and written with WriteConsoleW, and its pause.
#include "windows/console_io.hpp"

#include <algorithm>

#include "windows/events.hpp"

namespace console::platform::windows {

std::size_t ConsoleSource::read(char* data, std::size_t size, int& error) {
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

bool ConsoleSink::write(const char* data, std::size_t size, int& error) {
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

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

bool alone_at_its_console() {
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1 &&
           is_console(GetStdHandle(STD_OUTPUT_HANDLE)) &&
           is_console(GetStdHandle(STD_INPUT_HANDLE));
}

void wait_for_a_key() {
    const HANDLE keyboard =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (keyboard == INVALID_HANDLE_VALUE) {
        return;
    }
    // Keys typed before the pause (a reply typed ahead) don't end it, nor do those that come in
    // the first moment it shows: pressed before it, on their way from a window of the
    // console's own, or an Enter pressed twice.
    const ULONGLONG heard_from = GetTickCount64() + kPauseDeaf;
    while (stop_event == 0 && GetTickCount64() < heard_from) {
        FlushConsoleInputBuffer(keyboard);
        Sleep(10);
    }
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

}  // namespace console::platform::windows
