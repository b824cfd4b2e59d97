// Files stored whole on Windows: a new file beside the file, flushed, moved over it. (Large
// pages need a privilege that a console program has not, so there is no advice for them.)
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>

#include <algorithm>
#include <functional>
#include <string>

#include "core/encoding.hpp"
#include "platform.hpp"
#include "windows/events.hpp"

namespace console::platform {
namespace {

// Names are Windows-1252 bytes, as everything the programs print.
std::wstring wide(const std::string& name) {
    std::wstring converted;
    for (const char c : name) {
        converted += static_cast<wchar_t>(encoding::unicode(static_cast<unsigned char>(c)));
    }
    return converted;
}

// The new file while it is written, for the Ctrl-C handler that removes it; the lock keeps the
// handler and the replacement apart.
SRWLOCK removing_lock = SRWLOCK_INIT;
std::wstring removing;

// A Ctrl-C that finds the new file removes it and keeps the lock while the event takes its
// usual effect, the program's end: the program's own thread, which may have closed the file to
// move it, never sees it gone and never reports the move that can't be made.
BOOL WINAPI on_interrupt(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        AcquireSRWLockExclusive(&removing_lock);
        if (removing.empty()) {
            ReleaseSRWLockExclusive(&removing_lock);
        } else {
            DeleteFileW(removing.c_str());  // gone once the program's end closes it
        }
    }
    return FALSE;  // then the event's usual effect
}

// Whether the earlier file may simply be replaced: a regular file on a disk, with one name,
// that this user may write.
bool replaceable(const std::wstring& name) {
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                       FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE)) != 0) {
        return false;
    }
    // Asked for deletion too: a file that another program holds open without letting it be
    // deleted can't be replaced, though it may be written.
    const HANDLE earlier = CreateFileW(name.c_str(), GENERIC_WRITE | READ_CONTROL | DELETE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (earlier == INVALID_HANDLE_VALUE) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    const bool plain = GetFileType(earlier) == FILE_TYPE_DISK &&
                       GetFileInformationByHandle(earlier, &information) &&
                       information.nNumberOfLinks == 1;
    CloseHandle(earlier);
    return plain;
}

// The access-list calls, from advapi32.dll, loaded the first time a file's list is given: a
// program that replaces no earlier file never loads the library, whose loading alone makes a
// small program's start under Wine two thirds longer. Null where it can't be loaded.
struct AccessCalls {
    decltype(&GetSecurityDescriptorControl) descriptor_control = nullptr;
    decltype(&GetAce) ace = nullptr;
    decltype(&GetSecurityInfo) security_info = nullptr;
    decltype(&GetNamedSecurityInfoW) named_security_info = nullptr;
    decltype(&SetSecurityInfo) set_security_info = nullptr;
};

template <class Call>
void find(HMODULE library, const char* name, Call& call) {
    // Through the function type that matches every other, as GetProcAddress gives no other.
    call = reinterpret_cast<Call>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

const AccessCalls* access_calls() {
    static const AccessCalls calls = [] {
        AccessCalls found;
        if (const HMODULE library = LoadLibraryW(L"advapi32.dll")) {
            find(library, "GetSecurityDescriptorControl", found.descriptor_control);
            find(library, "GetAce", found.ace);
            find(library, "GetSecurityInfo", found.security_info);
            find(library, "GetNamedSecurityInfoW", found.named_security_info);
            find(library, "SetSecurityInfo", found.set_security_info);
        }
        return found;
    }();
    const bool all = calls.descriptor_control && calls.ace && calls.security_info &&
                     calls.named_security_info && calls.set_security_info;
    return all ? &calls : nullptr;
}

// What of a file's access list is its own: whether it is protected from inheritance, and its
// entries that were not inherited, in order.
struct OwnAccess {
    bool known = false;
    std::string bytes;
    bool operator==(const OwnAccess& o) const { return known && o.known && bytes == o.bytes; }
};

OwnAccess own_access(const AccessCalls& calls, PSECURITY_DESCRIPTOR descriptor, PACL list) {
    OwnAccess own;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (!calls.descriptor_control(descriptor, &control, &revision)) {
        return own;
    }
    own.known = true;
    own.bytes += (control & SE_DACL_PROTECTED) != 0 ? 'P' : 'I';
    for (DWORD i = 0; list != nullptr && i < list->AceCount; ++i) {
        void* entry = nullptr;
        if (!calls.ace(list, i, &entry)) {
            own.known = false;
            return own;
        }
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if ((header->AceFlags & INHERITED_ACE) == 0) {
            own.bytes.append(static_cast<const char*>(entry), header->AceSize);
        }
    }
    return own;
}

// The access list of the file open as `file`, and what of it is its own.
OwnAccess own_access_of(const AccessCalls& calls, HANDLE file) {
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (calls.security_info(file, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                            &list, nullptr, &descriptor) != ERROR_SUCCESS) {
        return {};
    }
    const OwnAccess own = own_access(calls, descriptor, list);
    LocalFree(descriptor);
    return own;
}

// Gives the new file the earlier file's own access list, where it hasn't that already; the
// entries it inherits from the folder are inherited anew, as the earlier file's were. The list
// is read back: a file system may keep less of it than was given (Wine keeps it as the mode
// bits, and turns a list that shows the file to its owner alone into one that shows it to all).
bool give_access_list(const std::wstring& from, HANDLE to) {
    const AccessCalls* const calls = access_calls();
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (calls == nullptr ||
        calls->named_security_info(from.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                   nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    const OwnAccess earlier = own_access(*calls, descriptor, list);
    const bool given = earlier.known &&
                       (earlier == own_access_of(*calls, to) ||
                        (calls->set_security_info(
                             to, SE_FILE_OBJECT,
                             DACL_SECURITY_INFORMATION |
                                 (earlier.bytes[0] == 'P' ? PROTECTED_DACL_SECURITY_INFORMATION
                                                          : UNPROTECTED_DACL_SECURITY_INFORMATION),
                             nullptr, nullptr, list, nullptr) == ERROR_SUCCESS &&
                         earlier == own_access_of(*calls, to)));
    LocalFree(descriptor);
    return given;
}

// How long a file held by another run is looked at again for its lock, and how long the wait
// lasts before the program says that it waits.
constexpr DWORD kLockPollMilliseconds = 50;
constexpr DWORD kLockPatienceMilliseconds = 1000;

// The file itself, opened to be written as it is, its attributes (hidden, system) kept, and
// locked whole before it is emptied, so that two runs never write it at once; a run that finds
// it locked waits, calling `on_wait` once the wait is long. A close event ends the wait.
int open_locked_in_place(const std::wstring& name, HANDLE& opened,
                         const std::function<void()>& on_wait) {
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return system_error(GetLastError());
    }
    opened = file;
    if (GetFileType(file) != FILE_TYPE_DISK) {
        return 0;
    }
    for (DWORD waited = 0;; waited += kLockPollMilliseconds) {
        OVERLAPPED whole{};
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                       MAXDWORD, &whole)) {
            break;
        }
        if (GetLastError() != ERROR_LOCK_VIOLATION) {
            break;  // a file system without locks: written as ever
        }
        if (waited == kLockPatienceMilliseconds && on_wait) {
            on_wait();
        }
        if (WaitForSingleObject(stop_signal, kLockPollMilliseconds) == WAIT_OBJECT_0) {
            return stopped_or(system_error(ERROR_OPERATION_ABORTED));
        }
    }
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file)) {
        return system_error(GetLastError());
    }
    return 0;
}

// Copies the new file's bytes into the file itself, written in place, flushed.
int copy_in_place(const std::wstring& from, const std::wstring& to,
                  const std::function<void()>& on_wait) {
    const HANDLE source = CreateFileW(from.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (source == INVALID_HANDLE_VALUE) {
        return system_error(GetLastError());
    }
    HANDLE target = INVALID_HANDLE_VALUE;
    int reason = open_locked_in_place(to, target, on_wait);
    static char buffer[1 << 16];
    for (DWORD got = 0; reason == 0;) {
        if (!ReadFile(source, buffer, sizeof buffer, &got, nullptr)) {
            reason = system_error(GetLastError());
        } else if (got == 0) {
            break;
        }
        for (DWORD at = 0; reason == 0 && at < got;) {
            DWORD put = 0;
            if (!WriteFile(target, buffer + at, got - at, &put, nullptr) || put == 0) {
                reason =
                    system_error(put == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_WRITE_FAULT
                                                                             : GetLastError());
            }
            at += put;
        }
    }
    if (reason == 0 && !FlushFileBuffers(target)) {
        reason = system_error(GetLastError());
    }
    if (target != INVALID_HANDLE_VALUE && !CloseHandle(target) && reason == 0) {
        reason = system_error(GetLastError());
    }
    CloseHandle(source);
    return reason;
}

// A name beside `name` that no file has yet, and the new file under it.
HANDLE create_beside(const std::wstring& name, std::wstring& taken) {
    static const wchar_t digits[] = L"0123456789abcdefghijklmnopqrstuvwxyz";
    unsigned long long seed = GetTickCount64() * 2654435761ULL ^ GetCurrentProcessId();
    for (int attempt = 0; attempt < 100; ++attempt) {
        taken = name + L".";
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            taken += digits[(seed >> 33) % 36];
        }
        // Shared with no reader: no one opens it before it has the earlier file's access list.
        const HANDLE file =
            CreateFileW(taken.c_str(), GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC,
                        FILE_SHARE_DELETE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) {
            return file;
        }
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

void will_fill(void*, std::size_t) {}

StoredFile::~StoredFile() {
    abandon();
}

void StoredFile::abandon() {
    if (state_.file != INVALID_HANDLE_VALUE) {
        CloseHandle(state_.file);
        state_.file = INVALID_HANDLE_VALUE;
    }
    if (!state_.new_name.empty()) {
        AcquireSRWLockExclusive(&removing_lock);
        DeleteFileW(removing.c_str());
        removing.clear();
        ReleaseSRWLockExclusive(&removing_lock);
        SetConsoleCtrlHandler(on_interrupt, FALSE);
        state_.new_name.clear();
    }
}

// Replacing is chosen where there is no earlier file, or one that the new file can stand for
// (see replaceable).
StoredFile::Way StoredFile::choose(const char* name) {
    const std::wstring file = wide(name);
    state_.earlier_attributes = GetFileAttributesW(file.c_str());
    state_.earlier_absent = state_.earlier_attributes == INVALID_FILE_ATTRIBUTES &&
                            GetLastError() == ERROR_FILE_NOT_FOUND;
    return state_.earlier_absent || replaceable(file) ? Way::replace : Way::in_place;
}

// The new file beside the file, given the earlier one's attributes and access list. A folder
// that takes no new file, or an earlier file whose attributes or list can't be given, is written
// in place; any other failure (such as a full disk) leaves the earlier file as it was.
Reason StoredFile::create_replacement() {
    const std::wstring file = wide(name_);
    // The access-list calls are loaded before the handler is there: a Ctrl-C's thread, which
    // the system starts under its loader's lock, would otherwise wait for the load, and the
    // load for the thread.
    if (!state_.earlier_absent) {
        access_calls();
    }
    // The handler is there before the file, so that no Ctrl-C can leave it behind.
    SetConsoleCtrlHandler(on_interrupt, TRUE);
    std::wstring taken;
    AcquireSRWLockExclusive(&removing_lock);
    const HANDLE created = create_beside(file, taken);
    const DWORD error = GetLastError();
    if (created != INVALID_HANDLE_VALUE) {
        removing = taken;
        // The name's added letters are plain ASCII.
        state_.new_name =
            name_ +
            std::string(taken.begin() + static_cast<std::ptrdiff_t>(file.size()), taken.end());
        state_.file = created;
    }
    ReleaseSRWLockExclusive(&removing_lock);
    if (created == INVALID_HANDLE_VALUE) {
        SetConsoleCtrlHandler(on_interrupt, FALSE);
        if (error == ERROR_ACCESS_DENIED) {
            way_ = Way::in_place;
            return Reason{};
        }
        return Reason{system_error(error)};
    }
    if (!state_.earlier_absent && !(SetFileAttributesW(taken.c_str(), state_.earlier_attributes) &&
                                    give_access_list(file, created))) {
        way_ = Way::in_place;
    }
    return Reason{};
}

// In place, beside another program that writes it too.
Reason StoredFile::open_in_place(const char* name) {
    HANDLE opened = INVALID_HANDLE_VALUE;
    const int reason = open_locked_in_place(wide(name), opened, on_wait);
    if (opened != INVALID_HANDLE_VALUE) {
        state_.file = opened;
    }
    return Reason{reason};
}

bool StoredFile::write(const char* data, std::size_t size, int& reason) {
    while (size > 0) {
        DWORD put = 0;
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1 << 30));
        if (!WriteFile(state_.file, data, want, &put, nullptr) || put == 0) {
            reason = system_error(put == 0 && GetLastError() == ERROR_SUCCESS ? ERROR_WRITE_FAULT
                                                                              : GetLastError());
            return false;
        }
        data += put;
        size -= put;
    }
    return true;
}

StoredFile::Kept StoredFile::keep() {
    const HANDLE file = state_.file;
    // A device or a pipe has nothing to flush to a disk.
    if (GetFileType(file) == FILE_TYPE_DISK && !FlushFileBuffers(file)) {
        const Reason failure{system_error(GetLastError())};
        abandon();
        return {failure};
    }
    state_.file = INVALID_HANDLE_VALUE;
    if (!CloseHandle(file)) {
        const Reason failure{system_error(GetLastError())};
        abandon();
        return {failure};
    }
    if (state_.new_name.empty()) {
        return {};
    }
    const std::wstring target = wide(name_);
    AcquireSRWLockExclusive(&removing_lock);
    // One rename, which leaves the name with the earlier file or the new one at every moment
    // (ReplaceFileW takes several steps); the new file has the earlier one's attributes already.
    const bool replaced = MoveFileExW(removing.c_str(), target.c_str(),
                                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    const DWORD error = GetLastError();
    if (replaced) {
        removing.clear();
        state_.new_name.clear();
    }
    ReleaseSRWLockExclusive(&removing_lock);
    if (!replaced && (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION)) {
        // Another program holds the earlier file, which the failed move left as it was: the
        // records go into it in place, as where it was known to be held before.
        const Reason copied{copy_in_place(removing, target, on_wait)};
        abandon();
        return {copied};
    }
    if (!replaced) {
        const Reason failure{system_error(error)};
        abandon();
        return {failure};
    }
    SetConsoleCtrlHandler(on_interrupt, FALSE);
    return {};
}

}  // namespace console::platform
