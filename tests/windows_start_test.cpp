// What a Windows program has done before its main, built as the six programs are: the stack
// protector's guard set, and advapi32.dll not loaded (loading it alone makes a small program's
// start under Wine two thirds longer).
#include <windows.h>

#include <cstdint>

#include <gtest/gtest.h>

extern "C" std::uintptr_t __stack_chk_guard;

namespace {

TEST(WindowsStart, TheStackGuardIsSetBeforeMain) {
    EXPECT_NE(__stack_chk_guard, std::uintptr_t{0x2B992DDFA232ULL}) << "the value before it is set";
    EXPECT_NE(__stack_chk_guard, std::uintptr_t{0});
    EXPECT_EQ(__stack_chk_guard >> 48, std::uintptr_t{0}) << "the top bytes zero, as the system's";
}

TEST(WindowsStart, NoCryptographyLibraryIsLoaded) {
    EXPECT_EQ(GetModuleHandleW(L"advapi32.dll"), nullptr);
}

}  // namespace
