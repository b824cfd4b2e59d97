// What a Windows program has done before its main, built as the six programs are: the stack
// protector's guard set, and advapi32.dll not loaded (loading it alone makes a small program's
// start under Wine two thirds longer); and how it ends when that guard is found overwritten.
#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>

#include <gtest/gtest.h>

extern "C" std::uintptr_t __stack_chk_guard;
extern "C" [[noreturn]] void __stack_chk_fail();

namespace {

constexpr wchar_t kSmashedArgument[] = L"--as-if-the-stack-were-smashed";

// Run as a child with that argument, the test binary does what a protected function does when
// it finds its guard overwritten, before GoogleTest starts.
[[gnu::constructor]] void act_smashed_if_asked() {
    if (std::wcsstr(GetCommandLineW(), kSmashedArgument) != nullptr) {
        __stack_chk_fail();
    }
}

TEST(WindowsStart, TheStackGuardIsSetBeforeMain) {
    EXPECT_NE(__stack_chk_guard, std::uintptr_t{0x2B992DDFA232ULL}) << "the value before it is set";
    EXPECT_NE(__stack_chk_guard, std::uintptr_t{0});
    EXPECT_EQ(__stack_chk_guard >> 48, std::uintptr_t{0}) << "the top bytes zero, as the system's";
}

TEST(WindowsStart, NoCryptographyLibraryIsLoaded) {
    EXPECT_EQ(GetModuleHandleW(L"advapi32.dll"), nullptr);
}

// Standard error a pipe that nobody reads and that is already full: a smashed stack still ends
// the program at once, with the system's status for it.
TEST(WindowsStart, ASmashedStackEndsAtOnceWhateverStandardErrorDoes) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    HANDLE reader = nullptr;
    HANDLE writer = nullptr;
    ASSERT_TRUE(CreatePipe(&reader, &writer, &inherited, 4096));
    // A thread fills the pipe and stays blocked in its write until the reading end is closed.
    HANDLE filler = CreateThread(
        nullptr, 0,
        [](void* pipe) -> DWORD {
            static char block[1 << 20];
            DWORD written = 0;
            WriteFile(static_cast<HANDLE>(pipe), block, sizeof block, &written, nullptr);
            return 0;
        },
        writer, 0, nullptr);
    ASSERT_NE(filler, nullptr);
    Sleep(200);
    ASSERT_EQ(WaitForSingleObject(filler, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the pipe took a megabyte: it is not full";

    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    std::wstring command = L"\"" + std::wstring(self) + L"\" " + kSmashedArgument;
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    start.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
    start.hStdError = writer;
    PROCESS_INFORMATION child{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                               &start, &child));
    DWORD waited = WaitForSingleObject(child.hProcess, 5000);
    if (waited != WAIT_OBJECT_0) {
        TerminateProcess(child.hProcess, 1);
        WaitForSingleObject(child.hProcess, INFINITE);
    }
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    CloseHandle(reader);
    WaitForSingleObject(filler, INFINITE);
    CloseHandle(filler);
    CloseHandle(writer);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    EXPECT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "still running after 5 s";
    EXPECT_EQ(status, static_cast<DWORD>(STATUS_STACK_BUFFER_OVERRUN));
}

}  // namespace
