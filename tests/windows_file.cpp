// What another Windows program does to a file, for the tests of Tarvelo's grades file under
// Wine:
//   windows_file hold NAME     holds NAME open, sharing reading and writing but not deletion,
//                              says "held" once it has it, and lets it go when its input ends;
//   windows_file view NAME     the same, sharing deletion too, as a viewer may;
//   windows_file lock NAME     the same as hold, with the whole file locked, as another run of
//                              Tarvelo writing it in place holds it;
//   windows_file hide NAME     gives NAME the hidden and archive attributes;
//   windows_file show NAME     prints NAME's attributes and access list;
//   windows_file peek NAME     says "watching", then tries again and again to open for reading
//                              each new file beside NAME ("NAME." and six letters) until one
//                              has come and gone (or a minute has passed), and prints how
//                              often it was refused, how often it could read, and the fewest
//                              bytes it found there when it could (-1: never).
#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>
#include <sddl.h>

#include <cstdio>
#include <string>

namespace {

int hold(const wchar_t* name, DWORD sharing, bool locked = false) {
    const HANDLE file = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, sharing, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    OVERLAPPED whole{};
    if (file == INVALID_HANDLE_VALUE ||
        (locked && !LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))) {
        std::printf("not held: %lu\n", GetLastError());
        return 1;
    }
    std::printf("held\n");
    std::fflush(stdout);
    char byte = 0;
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got == 1) {
    }
    CloseHandle(file);
    return 0;
}

int hide(const wchar_t* name) {
    if (!SetFileAttributesW(name, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE)) {
        std::printf("not hidden: %lu\n", GetLastError());
        return 1;
    }
    return 0;
}

int show(const wchar_t* name) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    wchar_t* text = nullptr;
    if (GetNamedSecurityInfoW(name, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              nullptr, nullptr, &descriptor) != ERROR_SUCCESS ||
        !ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        std::printf("no access list: %lu\n", GetLastError());
        return 1;
    }
    std::printf("attributes=%lx %ls\n", GetFileAttributesW(name), text);
    LocalFree(text);
    LocalFree(descriptor);
    return 0;
}

int peek(const wchar_t* name) {
    const std::wstring pattern = std::wstring(name) + L".*";
    const std::size_t length = std::wstring(name).size();
    std::printf("watching\n");
    std::fflush(stdout);
    int refused = 0;
    int read = 0;
    long long fewest = -1;
    bool seen = false;
    for (const ULONGLONG until = GetTickCount64() + 60000; GetTickCount64() < until;) {
        bool there = false;
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
        for (bool more = search != INVALID_HANDLE_VALUE; more;
             more = FindNextFileW(search, &found) != 0) {
            if (std::wstring(found.cFileName).size() != length + 7) {
                continue;
            }
            there = true;
            const HANDLE file = CreateFileW(found.cFileName, GENERIC_READ,
                                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                ++read;
                LARGE_INTEGER size{};
                if (GetFileSizeEx(file, &size) && (fewest < 0 || size.QuadPart < fewest)) {
                    fewest = size.QuadPart;
                }
                CloseHandle(file);
            } else if (GetLastError() == ERROR_SHARING_VIOLATION) {
                ++refused;
            }
        }
        if (search != INVALID_HANDLE_VALUE) {
            FindClose(search);
        }
        if (seen && !there) {
            break;
        }
        seen = seen || there;
    }
    std::printf("refused %d, read %d, fewest %lld\n", refused, read, fewest);
    return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 3) {
        return 2;
    }
    const std::wstring command = argv[1];
    return command == L"hold"   ? hold(argv[2], FILE_SHARE_READ | FILE_SHARE_WRITE)
           : command == L"lock" ? hold(argv[2], FILE_SHARE_READ | FILE_SHARE_WRITE, true)
           : command == L"view"
               ? hold(argv[2], FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)
           : command == L"hide" ? hide(argv[2])
           : command == L"show" ? show(argv[2])
           : command == L"peek" ? peek(argv[2])
                                : 2;
}
