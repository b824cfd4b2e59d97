// The stack protector's guard on Windows, set before main as the system's own C runtime sets its
// security cookie (the time, the performance counter, the process's and thread's numbers and
// where the stack is), so that no program loads the cryptography of advapi32.dll at its start
// for it: under Wine that load alone makes a small program's start two thirds longer.
#include <windows.h>

#include <cstdint>

extern "C" {

// The value until the guard is set, which no protected function of the program's sees.
std::uintptr_t __stack_chk_guard = 0x2B992DDFA232ULL;

// A protected function found its guard overwritten: the program ends at once, as the system
// ends one whose security cookie was overwritten, and says nothing: a line written to a
// standard error that nobody reads could wait for ever.
[[noreturn]] void __stack_chk_fail() {
    TerminateProcess(GetCurrentProcess(), STATUS_STACK_BUFFER_OVERRUN);
    for (;;) {
    }
}
}

namespace {

[[gnu::constructor(101), gnu::no_stack_protector]] void set_stack_guard() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    std::uint64_t guard = (std::uint64_t{now.dwHighDateTime} << 32 | now.dwLowDateTime) ^
                          static_cast<std::uint64_t>(counter.QuadPart) << 16 ^
                          GetCurrentProcessId() ^ std::uint64_t{GetCurrentThreadId()} << 32 ^
                          GetTickCount64() ^ reinterpret_cast<std::uintptr_t>(&now);
    guard &= 0x0000FFFFFFFFFFFFULL;  // as the system's cookie: the top bytes zero
    if (guard == 0) {
        guard = 0x2B992DDFA232ULL;
    }
    __stack_chk_guard = static_cast<std::uintptr_t>(guard);
}

}  // namespace
