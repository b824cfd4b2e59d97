// The byte-moving floor of a Windows Tarvelo run: reads standard input to its end, writes the
// given output bytes to standard output in blocks of 1 MiB, and stores the given records as
// Tarvelo stores "notas.txt" on Windows (a new file beside it, written in large blocks, flushed
// to the disk, moved over it with REPLACE_EXISTING and WRITE_THROUGH). Usage: floor
// OUTPUT_BYTES RECORD_BYTES, two files made from a run of the Windows Tarvelo itself.
#include <windows.h>

#include <cstdio>
#include <vector>

namespace {

// The bytes of a file, read whole before anything is timed by the reader.
std::vector<char> contents(const char* path) {
    std::vector<char> bytes;
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    LARGE_INTEGER size{};
    if (file == INVALID_HANDLE_VALUE || !GetFileSizeEx(file, &size)) {
        std::fprintf(stderr, "floor: can't read %s\n", path);
        std::exit(1);
    }
    bytes.resize(static_cast<std::size_t>(size.QuadPart));
    DWORD got = 0;
    for (std::size_t done = 0; done < bytes.size(); done += got) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!ReadFile(file, bytes.data() + done, want, &got, nullptr) || got == 0) {
            std::exit(1);
        }
    }
    CloseHandle(file);
    return bytes;
}

bool write_all(HANDLE handle, const std::vector<char>& bytes) {
    DWORD put = 0;
    for (std::size_t done = 0; done < bytes.size(); done += put) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1 << 20));
        if (!WriteFile(handle, bytes.data() + done, want, &put, nullptr) || put == 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: floor OUTPUT_BYTES RECORD_BYTES\n");
        return 2;
    }
    const std::vector<char> output = contents(argv[1]);
    const std::vector<char> records = contents(argv[2]);
    std::vector<char> block(1 << 20);
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), block.data(), static_cast<DWORD>(block.size()),
                    &got, nullptr) &&
           got > 0) {
    }
    if (!write_all(GetStdHandle(STD_OUTPUT_HANDLE), output)) {
        return 1;
    }
    const HANDLE file = CreateFileW(L"notas.txt.nuevo", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || !write_all(file, records) || !FlushFileBuffers(file) ||
        !CloseHandle(file) ||
        !MoveFileExW(L"notas.txt.nuevo", L"notas.txt",
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        std::fprintf(stderr, "floor: can't store notas.txt\n");
        return 1;
    }
    return 0;
}
