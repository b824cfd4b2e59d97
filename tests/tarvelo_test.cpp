// Tarvelo end to end: the dialogue, the echo and "notas.txt", from given keyboard lines.
#include <fcntl.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "launch.hpp"
#include "terminal.hpp"
#include "transcript.hpp"

namespace {

using transcript::Case;

const std::string kCount = "Ingrese el numero de estudiantes: ";
const std::string kMenu =
    "1- Listado de todos los estudiantes.\n"
    "2- El promedio de un estudiante dado.\n"
    "3- El m\xE1ximo y m\xEDnimo promedios.\n"
    "4- Visualizar los datos de un estudiante.\n"
    "5- Salir\n"
    "Ingrese la opcion que desea: ";
const std::string kOpening = kCount + kMenu;

// The heading and the seven prompts of student i, as shown when nothing is echoed.
std::string prompts(int i) {
    return "ESTUDIANTE " + std::to_string(i) +
           "\nCarnet: Nombre: Nota 1: Nota 2: Nota 3: Tarea: Examen Final: ";
}

const std::string kAna = "A-17\nAna Ruiz\n7 8\n9\n10\n6\n5\n";
const std::string kAnaEcho = "A-17 Ana 7 9 10 6 5 ";

std::map<std::string, std::string> notas(const std::string& content) {
    return {{"notas.txt", content}};
}

// Wine's own words for the system's errors: ERROR_DISK_FULL, and what it makes of EFBIG.
const std::string kDiskFull =
    transcript::windows_console() ? "Disk full." : "No space left on device";
const std::string kTooLarge = transcript::windows_console() ? "General failure." : "File too large";
// And ERROR_PIPE_NOT_CONNECTED, for a pipe whose reader has gone.
const std::string kReaderGone =
    transcript::windows_console() ? "Pipe not connected." : "Broken pipe";

class Tarvelo : public testing::TestWithParam<Case> {};

TEST_P(Tarvelo, Transcript) {
    transcript::check(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Tarvelo,
    testing::Values(
        Case{"count zero", "0\n1\n", kOpening, notas("")},
        Case{"count negative", "-3\n5\n", kOpening, notas("")},
        Case{"count not a number", "abc\n2\n", kOpening, notas("")},
        Case{"no input at all", "", kOpening, notas("")},
        Case{"whole record", "1\n1\n" + kAna, kOpening + prompts(0) + kAnaEcho, notas(kAnaEcho)},
        Case{"option outside the menu", "1\n99\n" + kAna, kOpening + prompts(0) + kAnaEcho,
             notas(kAnaEcho)},
        Case{"option not a number", "1\nSalir ya\n" + kAna, kOpening + prompts(0) + kAnaEcho,
             notas(kAnaEcho)},
        Case{"count line holds the option", "1 2\n" + kAna, kOpening + prompts(0) + kAnaEcho,
             notas(kAnaEcho)},
        Case{"two students share the echo line",
             "2\n4\nA-17\nAna\n7\n9\n10\n6\n5\nB-2\nLuis\n1\n2\n3\n4\n5\n",
             kOpening + prompts(0) + "A-17 Ana 7 9 10 6 5 " + prompts(1) + "B-2 Luis 1 2 3 4 5 ",
             notas("A-17 Ana 7 9 10 6 5 B-2 Luis 1 2 3 4 5 ")},
        Case{"carnet with blanks, empty carnet",
             "2\n1\n A17 \nAna\n1\n2\n3\n4\n5\n\nLuis\n1\n2\n3\n4\n5\n",
             kOpening + prompts(0) + " A17  Ana 1 2 3 4 5 " + prompts(1) + " Luis 1 2 3 4 5 ",
             notas(" A17  Ana 1 2 3 4 5  Luis 1 2 3 4 5 ")},
        Case{"extra text after every value", "1\n1 y\nA 1\nAna Ruiz\n7 8\n9 9\n10 x\n6 6\n5 5\n",
             kOpening + prompts(0) + "A 1 Ana 7 9 10 6 5 ", notas("A 1 Ana 7 9 10 6 5 ")},
        Case{"negative and huge grades", "1\n1\nX\nEva\n-5\n-2147483649\n99999999999\n+0\n-0\n",
             kOpening + prompts(0) + "X Eva -5 -2147483648 2147483647 0 0 ",
             notas("X Eva -5 -2147483648 2147483647 0 0 ")},
        Case{"empty lines before the name and the grades",
             "1\n1\nA\n\n\nAna\n\n7\n\n\n8\n\n9\n\n6\n\n5\n",
             kOpening + prompts(0) + "A Ana 7 8 9 6 5 ", notas("A Ana 7 8 9 6 5 ")},
        Case{"grades that are not numbers", "1\n1\nA\nAna\nx\n-\n+y 4\n.5\n?\n",
             kOpening + prompts(0) + "A Ana 0 0 0 0 0 ", notas("A Ana 0 0 0 0 0 ")},
        Case{"texts longer than their fields",
             "1\n1\nABCDEFGHIJ\n" + std::string(50, 'n') + " Ruiz\n1\n2\n3\n4\n5\n",
             kOpening + prompts(0) + "ABCDEFG " + std::string(39, 'n') + " 1 2 3 4 5 ",
             notas("ABCDEFG " + std::string(39, 'n') + " 1 2 3 4 5 ")},
        Case{"Windows-1252 bytes are kept", "1\n1\n\xD1-1\n\xC1ngel\n1\n2\n3\n4\n5\n",
             kOpening + prompts(0) + "\xD1-1 \xC1ngel 1 2 3 4 5 ",
             notas("\xD1-1 \xC1ngel 1 2 3 4 5 ")},
        Case{"a 0x1A byte is an ordinary character",
             "1\n1\nA\x1a"
             "B\nAna\n1\n2\n3\n4\n5\n",
             kOpening + prompts(0) +
                 "A\x1a"
                 "B Ana 1 2 3 4 5 ",
             notas("A\x1a"
                   "B Ana 1 2 3 4 5 ")},
        Case{"last line without a line break", "1\n1\nA\nAna\n1\n2\n3\n4\n5",
             kOpening + prompts(0) + "A Ana 1 2 3 4 5 ", notas("A Ana 1 2 3 4 5 ")},
        Case{"input ends early", "2\n1\nA-1\nEva\n3\n",
             kOpening + prompts(0) + "A-1 Eva 3 0 0 0 0 " + prompts(1) + "  0 0 0 0 0 ",
             notas("A-1 Eva 3 0 0 0 0   0 0 0 0 0 ")}),
    transcript::CaseName());

transcript::Options with_file(const std::string& name, const std::string& content) {
    transcript::Options options;
    options.prepare = [=](const std::filesystem::path& work) {
        std::ofstream(work / name, std::ios::binary) << content;
    };
    return options;
}

TEST(TarveloFile, AnEarlierFileIsEmptied) {
    transcript::check(Case{"", "0\n1\n", kOpening, notas("")}, with_file("notas.txt", "viejo"));
    transcript::check(Case{"", "1\n1\n" + kAna, kOpening + prompts(0) + kAnaEcho, notas(kAnaEcho)},
                      with_file("notas.txt", std::string(1000, 'v')));
}

namespace fs = std::filesystem;

const std::string kTwo = "2\n1\n" + kAna + "B-2\nLuis\n1\n2\n3\n4\n5\n";
const std::string kTwoRecords = kAnaEcho + "B-2 Luis 1 2 3 4 5 ";

// How the folder is set up before a run and how the program is started, and what the folder
// must hold after.
struct Storing {
    std::string name;
    std::function<void(const fs::path&)> prepare;
    std::map<std::string, std::string> files;  // the regular files after the run
    std::vector<std::string> names;            // all that the folder holds after the run
    std::string reason = "";                   // the reason told when the file can't be stored
    std::function<void(transcript::Options&)> start = {};
    std::function<void(const fs::path&)> check = {};
    // Why the Windows build under Wine can't stage the case, if it can't.
    std::string not_under_wine = "";
    // Why only root can stage the case, if only root can.
    std::string needs_root = "";
    // Standard error, where it is not the line of a file that can't be stored.
    std::string errors = "";
};

std::ostream& operator<<(std::ostream& os, const Storing& c) {
    return os << c.name;
}

void write(const fs::path& path, const std::string& bytes, fs::perms mode = fs::perms(0644)) {
    std::ofstream(path, std::ios::binary) << bytes;
    fs::permissions(path, mode);
}

// The permission bits, where the platform has them.
void expect_mode(const fs::path& path, unsigned mode) {
    if (!transcript::launched()) {
        EXPECT_EQ(fs::symlink_status(path).permissions(), fs::perms(mode)) << path;
    }
}

const std::vector<std::string> kOnlyTheFile = {"notas.txt"};

// The file's identity on the disk: the same after it was written in place.
ino_t inode(const fs::path& path) {
    struct stat file {};
    return stat(path.c_str(), &file) == 0 ? file.st_ino : 0;
}
ino_t earlier_inode = 0;

// What a file carries besides its bytes: its permission bits, group, flags (chattr) and
// extended attributes, its access list among them.
struct Carried {
    unsigned mode = 0;
    gid_t group = 0;
    unsigned flags = 0;
    std::map<std::string, std::string> attributes;
    bool operator==(const Carried& o) const {
        return mode == o.mode && group == o.group && flags == o.flags && attributes == o.attributes;
    }
};

std::ostream& operator<<(std::ostream& os, const Carried& c) {
    os << std::oct << c.mode << std::dec << " group " << c.group << " flags " << std::hex << c.flags
       << std::dec;
    for (const auto& [name, value] : c.attributes) {
        os << " " << name << "(" << value.size() << " bytes)";
    }
    return os;
}

// The flags that the file system keeps of its own accord are left out.
constexpr unsigned kOwnFlags = FS_EXTENT_FL | FS_INDEX_FL | FS_INLINE_DATA_FL | FS_HUGE_FILE_FL;

unsigned flags_of(const fs::path& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    int flags = 0;
    if (fd >= 0) {
        ioctl(fd, FS_IOC_GETFLAGS, &flags);
        close(fd);
    }
    return static_cast<unsigned>(flags) & ~kOwnFlags;
}

void set_flags(const fs::path& path, unsigned added, unsigned removed = 0) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    int flags = 0;
    ASSERT_EQ(ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
    flags = static_cast<int>((static_cast<unsigned>(flags) | added) & ~removed);
    EXPECT_EQ(ioctl(fd, FS_IOC_SETFLAGS, &flags), 0) << std::strerror(errno);
    close(fd);
}

Carried carried(const fs::path& path) {
    Carried c;
    struct stat file {};
    if (lstat(path.c_str(), &file) != 0) {
        return c;
    }
    c.mode = file.st_mode & 07777;
    c.group = file.st_gid;
    c.flags = flags_of(path);
    char names[4096];
    const ssize_t size = llistxattr(path.c_str(), names, sizeof names);
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[4096];
        const ssize_t got = lgetxattr(path.c_str(), names + at, value, sizeof value);
        c.attributes[names + at] =
            std::string(value, static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
    return c;
}
Carried earlier_carried;

// A POSIX access list as its extended attribute holds it: entries of a tag, permissions and an
// id, sorted by tag.
std::string access_list(std::initializer_list<std::array<unsigned, 3>> entries) {
    std::string bytes("\x02\0\0\0", 4);
    for (const auto& [tag, permissions, id] : entries) {
        const std::uint16_t tag16 = static_cast<std::uint16_t>(tag);
        const std::uint16_t permissions16 = static_cast<std::uint16_t>(permissions);
        bytes.append(reinterpret_cast<const char*>(&tag16), 2);
        bytes.append(reinterpret_cast<const char*>(&permissions16), 2);
        bytes.append(reinterpret_cast<const char*>(&id), 4);
    }
    return bytes;
}
constexpr unsigned kOwner = 1, kUser = 2, kOwningGroup = 4, kMask = 0x10, kOthers = 0x20;
constexpr unsigned kNoId = 0xFFFFFFFF, kNobody = 65534;

void set_attribute(const fs::path& path, const char* name, const std::string& value) {
    ASSERT_EQ(setxattr(path.c_str(), name, value.data(), value.size(), 0), 0)
        << name << ": " << std::strerror(errno);
}

// The folder holds, as the program ran, what it did before it ran.
void as_before(const fs::path& path) {
    EXPECT_EQ(carried(path), earlier_carried);
}

// The calls that fail on request, as the system's loader can preload them: ld.so splits
// LD_PRELOAD at blanks and colons, and the clone's path may hold either, so the library is
// named through a link in a folder of this run's own under /tmp, removed at the run's end.
const std::string& preloadable_failing_calls() {
    static const struct Link {
        std::string folder;
        std::string path;
        Link() {
            char name[] = "/tmp/consola-calls-XXXXXX";
            if (std::getenv("FAILING_CALLS") != nullptr && mkdtemp(name) != nullptr) {
                folder = name;
                path = folder + "/libfailing_calls.so";
                fs::create_symlink(std::getenv("FAILING_CALLS"), path);
            }
        }
        ~Link() {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    } link;
    return link.path;
}

// Options that preload the calls that fail on request, `call` failing with `failure`.
std::function<void(transcript::Options&)> failing(const char* call, int failure) {
    return [=](transcript::Options& o) {
        o.arrangements.push_back(transcript::variable("LD_PRELOAD", preloadable_failing_calls()));
        o.arrangements.push_back(transcript::variable(call, std::to_string(failure)));
        // The sanitizers' runtime comes first in the program, not before the calls.
        o.arrangements.push_back(transcript::variable("ASAN_OPTIONS", "verify_asan_link_order=0"));
    };
}

// Under Wine, what a POSIX file carries besides its mode, a file mounted there and an
// append-only folder show nothing through the Windows API, so the Windows build can't know it
// has them to keep or to go around. This program, built with the same cross compiler
// (-municode -ladvapi32), run beside a 0640 "bare.txt", a "carrying.txt" with an access list,
// "user.curso", `chattr +d +A` and mode 04640, a "mounted.txt" bind-mounted from "other.txt",
// and the folders "plain" and "appendonly" (`chattr +a`), prints the same for each pair:
// "bare.txt: attributes=20 dacl=ok aces=2 streams=0" and the same line for "carrying.txt";
// "attributes=20 ... aces=3" for "other.txt" and "mounted.txt"; "attributes=10 ... aces=3" for
// both folders (no reparse point, no stream, the same access list):
//   int wmain(int argc, wchar_t** argv) {
//       for (int i = 1; i < argc; ++i) {
//           PACL dacl = NULL;
//           PSECURITY_DESCRIPTOR sd = NULL;
//           DWORD got = GetNamedSecurityInfoW(argv[i], SE_FILE_OBJECT,
//               DACL_SECURITY_INFORMATION, NULL, NULL, &dacl, NULL, &sd);
//           WIN32_FIND_STREAM_DATA stream;
//           int streams = 0;
//           HANDLE find = FindFirstStreamW(argv[i], FindStreamInfoStandard, &stream, 0);
//           if (find != INVALID_HANDLE_VALUE) {
//               do { ++streams; } while (FindNextStreamW(find, &stream));
//               FindClose(find);
//           }
//           printf("%ls: attributes=%lx dacl=%s aces=%d streams=%d\n", argv[i],
//                  GetFileAttributesW(argv[i]), got == ERROR_SUCCESS ? "ok" : "none",
//                  got == ERROR_SUCCESS && dacl ? (int)dacl->AceCount : -1, streams);
//       }
//       return 0;
//   }
const char* const kPosixAttributes = "the Windows API shows none of what these set up";
// Under Wine, the program's own process never sets a mode nor flushes a folder, so the calls
// that fail on request have nothing to fail. This program, built with the same cross compiler,
// under `strace -f` of its process and of the running wineserver, prints
// "wrote=1 flushed=1 moved=1"; its process makes one fsync, of the file, and the wineserver
// creates the file with openat(... O_CREAT|O_EXCL ..., 0666) and renames it, with no fchmod and
// no fsync of anything:
//   int main(void) {
//       HANDLE f = CreateFileW(L"new.txt", GENERIC_WRITE, 0, NULL, CREATE_NEW,
//                              FILE_ATTRIBUTE_NORMAL, NULL);
//       DWORD put = 0;
//       BOOL wrote = WriteFile(f, "x", 1, &put, NULL);
//       BOOL flushed = FlushFileBuffers(f);
//       CloseHandle(f);
//       BOOL moved = MoveFileExW(L"new.txt", L"notas.txt",
//                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
//       printf("wrote=%d flushed=%d moved=%d\n", wrote, flushed, moved);
//       return 0;
//   }
const char* const kNoSuchCall = "under Wine no fchmod and no fsync of a folder is made";
// Only root may mount a file system or a file and set the append-only flag. This program, run
// as `nobody` in a folder of its own with the files "a" and "b" and the folder "c", prints
// "bind: Operation not permitted", "tmpfs: Operation not permitted" and "append-only:
// Operation not permitted":
//   int main(void) {
//       int bind = mount("a", "b", NULL, MS_BIND, NULL);
//       printf("bind: %s\n", bind == 0 ? "ok" : strerror(errno));
//       int small = mount("tmpfs", "c", "tmpfs", 0, "size=256k");
//       printf("tmpfs: %s\n", small == 0 ? "ok" : strerror(errno));
//       int fd = open(".", O_RDONLY | O_DIRECTORY), flags = 0;
//       ioctl(fd, FS_IOC_GETFLAGS, &flags);
//       flags |= FS_APPEND_FL;
//       printf("append-only: %s\n",
//              ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0 ? "ok" : strerror(errno));
//       return 0;
//   }
const char* const kRootOnly = "mounts and the append-only flag need root";

class TarveloStoring : public testing::TestWithParam<Storing> {};

TEST_P(TarveloStoring, TheFileIsWholeAndNothingIsLeftBeside) {
    const Storing& c = GetParam();
    if (transcript::launched() && !c.not_under_wine.empty()) {
        GTEST_SKIP() << c.not_under_wine;
    }
    if (geteuid() != 0 && !c.needs_root.empty()) {
        GTEST_SKIP() << c.needs_root;
    }
    transcript::Options options;
    options.prepare = c.prepare;
    if (c.start) {
        c.start(options);
    }
    options.inspect = [&](const fs::path& work) {
        if (c.check) {
            c.check(work);
        }
        fs::permissions(work, fs::perms(0755));
    };
    const auto r = transcript::run(kTwo, options);
    EXPECT_EQ(r.out, transcript::console_text(kOpening + prompts(0) + kAnaEcho + prompts(1) +
                                              "B-2 Luis 1 2 3 4 5 "));
    const std::string error =
        !c.errors.empty() ? c.errors
        : c.reason.empty()
            ? ""
            : "tarvelo: no se pudo escribir el archivo notas.txt: " + c.reason + "\n";
    EXPECT_EQ(r.err, transcript::console_text(error));
    EXPECT_EQ(r.status, error.empty() ? 0 : 1);
    EXPECT_EQ(r.files, c.files);
    EXPECT_EQ(r.names, c.names);
}

// Under Wine, the files are opened by the wineserver, which runs with the powers of the user
// who started it, and a symbolic link shows as the file it names. This program, built with the
// same cross compiler, run by root with CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER and
// CAP_CHOWN dropped from its bounding set (`setpriv --bounding-set ...`), beside "ro.txt" with
// mode 0444 and "notas.txt" a symbolic link, prints "link=20 ro-open=opened" (no
// FILE_ATTRIBUTE_REPARSE_POINT, and the write allowed), where a shell started the same way is
// refused the write:
//   #include <stdio.h>
//   #include <windows.h>
//   int main(void) {
//       HANDLE h = CreateFileW(L"ro.txt", GENERIC_WRITE, 0, NULL, OPEN_EXISTING, 0, NULL);
//       printf("link=%lx ro-open=%s\n", GetFileAttributesW(L"notas.txt"),
//              h == INVALID_HANDLE_VALUE ? "refused" : "opened");
//       return 0;
//   }
const char* const kWineServerOpens = "the wineserver opens the files, with its own powers";
const char* const kWineLinks = "Wine shows a symbolic link as the file it names";

INSTANTIATE_TEST_SUITE_P(
    Cases, TarveloStoring,
    testing::Values(
        Storing{"an earlier file is replaced and keeps its permissions",
                [](const fs::path& w) { write(w / "notas.txt", "viejo", fs::perms(0640)); },
                notas(kTwoRecords),
                kOnlyTheFile,
                "",
                {},
                [](const fs::path& w) { expect_mode(w / "notas.txt", 0640); }},
        Storing{"a new file gets what the umask leaves", [](const fs::path&) {}, notas(kTwoRecords),
                kOnlyTheFile, "",
                [](transcript::Options& o) { o.arrangements.push_back(transcript::umask_of(027)); },
                [](const fs::path& w) { expect_mode(w / "notas.txt", 0640); }},
        Storing{"a name that is a folder is reported",
                [](const fs::path& w) { fs::create_directory(w / "notas.txt"); },
                {},
                kOnlyTheFile,
                // The system's own reason, in Windows' own words there.
                transcript::windows_console() ? "Access denied." : "Is a directory"},
        Storing{"a full disk is reported",
                [](const fs::path& w) { fs::create_symlink("/dev/full", w / "notas.txt"); },
                {},
                kOnlyTheFile,
                kDiskFull},
        Storing{"no room at all for a file keeps the earlier file",
                [](const fs::path& w) { write(w / "notas.txt", "viejo"); }, notas("viejo"),
                kOnlyTheFile, kTooLarge,
                [](transcript::Options& o) {
                    o.arrangements.push_back(transcript::file_size_limit(0));
                }},
        Storing{"a write cut short keeps the earlier file",
                [](const fs::path& w) { write(w / "notas.txt", "viejo"); }, notas("viejo"),
                kOnlyTheFile, kTooLarge,
                [](transcript::Options& o) {
                    o.arrangements.push_back(transcript::file_size_limit(kTwoRecords.size() - 1));
                }},
        Storing{"a read-only file is refused",
                [](const fs::path& w) { write(w / "notas.txt", "viejo", fs::perms(0444)); },
                notas("viejo"),
                kOnlyTheFile,
                "Permission denied",
                [](transcript::Options& o) {
                    o.arrangements.push_back(transcript::bound_by_permissions());
                },
                {},
                kWineServerOpens},
        Storing{"a symbolic link's target receives the records",
                [](const fs::path& w) {
                    write(w / "destino.txt", "viejo");
                    fs::create_symlink("destino.txt", w / "notas.txt");
                },
                {{"destino.txt", kTwoRecords}},
                {"destino.txt", "notas.txt"},
                "",
                {},
                [](const fs::path& w) { EXPECT_TRUE(fs::is_symlink(w / "notas.txt")); },
                kWineLinks},
        Storing{"both names of a hard-linked file show the records",
                [](const fs::path& w) {
                    write(w / "otro.txt", "viejo");
                    fs::create_hard_link(w / "otro.txt", w / "notas.txt");
                },
                {{"notas.txt", kTwoRecords}, {"otro.txt", kTwoRecords}},
                {"notas.txt", "otro.txt"}},
        Storing{"a folder that can't be written, with a file that can",
                [](const fs::path& w) {
                    write(w / "notas.txt", "viejo", fs::perms(0600));
                    earlier_inode = inode(w / "notas.txt");
                    fs::permissions(w, fs::perms(0555));
                },
                notas(kTwoRecords), kOnlyTheFile, "",
                [](transcript::Options& o) {
                    o.arrangements.push_back(transcript::bound_by_permissions());
                },
                [](const fs::path& w) { EXPECT_EQ(inode(w / "notas.txt"), earlier_inode); },
                kWineServerOpens},
        Storing{"an access list, attributes, flags and a set-user-ID bit stay with the file",
                [](const fs::path& w) {
                    write(w / "notas.txt", "viejo", fs::perms(0600));
                    set_attribute(w / "notas.txt", "system.posix_acl_access",
                                  access_list({{kOwner, 6, kNoId},
                                               {kUser, 4, kNobody},
                                               {kOwningGroup, 0, kNoId},
                                               {kMask, 4, kNoId},
                                               {kOthers, 0, kNoId}}));
                    set_attribute(w / "notas.txt", "user.curso", "2024-B");
                    set_flags(w / "notas.txt", FS_NODUMP_FL | FS_NOATIME_FL);
                    ASSERT_EQ(chmod((w / "notas.txt").c_str(), 04640), 0);
                    earlier_carried = carried(w / "notas.txt");
                    earlier_inode = inode(w / "notas.txt");
                },
                notas(kTwoRecords), kOnlyTheFile, "",
                [](transcript::Options& o) {
                    o.arrangements.push_back(transcript::bound_by_permissions());
                },
                [](const fs::path& w) {
                    as_before(w / "notas.txt");
                    EXPECT_NE(inode(w / "notas.txt"), earlier_inode) << "written in place";
                },
                kPosixAttributes},
        Storing{"a mode that can't be set keeps the earlier file whole at a size limit",
                [](const fs::path& w) { write(w / "notas.txt", std::string(10000, 'v')); },
                notas(std::string(10000, 'v')),
                kOnlyTheFile,
                kTooLarge,
                [](transcript::Options& o) {
                    failing("FAIL_FCHMOD", ENOSYS)(o);
                    o.arrangements.push_back(transcript::file_size_limit(kTwoRecords.size() - 1));
                },
                {},
                kNoSuchCall},
        Storing{"a file mounted there is written in place",
                [](const fs::path& w) {
                    write(w / "otro.txt", "viejo");
                    write(w / "notas.txt", "");
                    ASSERT_EQ(mount((w / "otro.txt").c_str(), (w / "notas.txt").c_str(), nullptr,
                                    MS_BIND, nullptr),
                              0)
                        << std::strerror(errno);
                },
                {{"notas.txt", kTwoRecords}, {"otro.txt", kTwoRecords}},
                {"notas.txt", "otro.txt"},
                "",
                {},
                [](const fs::path& w) { umount((w / "notas.txt").c_str()); },
                kPosixAttributes,
                kRootOnly},
        Storing{"an append-only folder has the file written in place",
                [](const fs::path& w) {
                    write(w / "notas.txt", "viejo");
                    set_flags(w, FS_APPEND_FL);
                },
                notas(kTwoRecords),
                kOnlyTheFile,
                "",
                {},
                [](const fs::path& w) { set_flags(w, 0, FS_APPEND_FL); },
                kPosixAttributes,
                kRootOnly},
        Storing{"a folder's default access list is applied to a new file by the system",
                [](const fs::path& w) {
                    set_attribute(w, "system.posix_acl_default",
                                  access_list({{kOwner, 6, kNoId},
                                               {kUser, 6, kNobody},
                                               {kOwningGroup, 6, kNoId},
                                               {kMask, 6, kNoId},
                                               {kOthers, 4, kNoId}}));
                },
                notas(kTwoRecords), kOnlyTheFile, "",
                [](transcript::Options& o) { o.arrangements.push_back(transcript::umask_of(077)); },
                [](const fs::path& w) {
                    // A file made there as any program makes one, under the same umask.
                    const mode_t mask = umask(077);
                    close(open((w / "hecho.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666));
                    umask(mask);
                    EXPECT_EQ(carried(w / "notas.txt"), carried(w / "hecho.txt"));
                    EXPECT_EQ(carried(w / "notas.txt").mode, 0664u);
                    fs::remove(w / "hecho.txt");
                }},
        Storing{"a full disk while the attributes are given keeps the earlier file whole",
                [](const fs::path& w) {
                    write(w / "notas.txt", "viejo");
                    set_attribute(w / "notas.txt", "user.curso", std::string(300, 'c'));
                    earlier_inode = inode(w / "notas.txt");
                },
                notas("viejo"), kOnlyTheFile, "No space left on device",
                failing("FAIL_FSETXATTR", ENOSPC),
                [](const fs::path& w) { EXPECT_EQ(inode(w / "notas.txt"), earlier_inode); },
                kPosixAttributes},
        Storing{"an I/O error while the earlier file's attributes are read keeps it whole",
                [](const fs::path& w) {
                    write(w / "notas.txt", "viejo");
                    earlier_inode = inode(w / "notas.txt");
                },
                notas("viejo"), kOnlyTheFile, "Input/output error", failing("FAIL_FLISTXATTR", EIO),
                [](const fs::path& w) { EXPECT_EQ(inode(w / "notas.txt"), earlier_inode); },
                kPosixAttributes},
        Storing{"a quota while the group is given keeps the earlier file whole",
                [](const fs::path& w) {
                    write(w / "notas.txt", "viejo");
                    ASSERT_EQ(chown((w / "notas.txt").c_str(), kNobody, kNobody), 0);
                    earlier_inode = inode(w / "notas.txt");
                },
                notas("viejo"), kOnlyTheFile, "Disk quota exceeded", failing("FAIL_FCHOWN", EDQUOT),
                [](const fs::path& w) { EXPECT_EQ(inode(w / "notas.txt"), earlier_inode); },
                kPosixAttributes, kRootOnly},
        Storing{"root replaces another user's file, which keeps its owner, group and bits",
                [](const fs::path& w) {
                    write(w / "notas.txt", "viejo", fs::perms(0640));
                    ASSERT_EQ(chown((w / "notas.txt").c_str(), kNobody, kNobody), 0);
                    earlier_inode = inode(w / "notas.txt");
                },
                notas(kTwoRecords),
                kOnlyTheFile,
                "",
                {},
                [](const fs::path& w) {
                    struct stat file {};
                    ASSERT_EQ(stat((w / "notas.txt").c_str(), &file), 0);
                    EXPECT_EQ(file.st_uid, kNobody);
                    EXPECT_EQ(file.st_gid, kNobody);
                    expect_mode(w / "notas.txt", 0640);
                    EXPECT_NE(file.st_ino, earlier_inode) << "written in place";
                },
                kPosixAttributes,
                kRootOnly},
        Storing{"a mount that sets no mode still gives the new file the earlier bits",
                [](const fs::path& w) {
                    write(w / "notas.txt", "viejo", fs::perms(0644));
                    earlier_inode = inode(w / "notas.txt");
                },
                notas(kTwoRecords), kOnlyTheFile, "",
                [](transcript::Options& o) {
                    failing("FAIL_FCHMOD", EPERM)(o);
                    o.arrangements.push_back(transcript::umask_of(022));
                },
                [](const fs::path& w) {
                    expect_mode(w / "notas.txt", 0644);
                    EXPECT_NE(inode(w / "notas.txt"), earlier_inode) << "written in place";
                },
                kNoSuchCall},
        Storing{"a set-user-ID bit stays with a file its owner has written in place",
                [](const fs::path& w) {
                    write(w / "otro.txt", "viejo", fs::perms(0755));
                    ASSERT_EQ(chmod((w / "otro.txt").c_str(), 04755), 0);
                    fs::create_hard_link(w / "otro.txt", w / "notas.txt");
                },
                {{"notas.txt", kTwoRecords}, {"otro.txt", kTwoRecords}},
                {"notas.txt", "otro.txt"},
                "",
                [](transcript::Options& o) {
                    o.arrangements.push_back(transcript::bound_by_permissions());
                },
                [](const fs::path& w) { expect_mode(w / "notas.txt", 04755); },
                kPosixAttributes},
        Storing{"an append-only folder with no earlier file gets the file itself",
                [](const fs::path& w) { set_flags(w, FS_APPEND_FL); },
                notas(kTwoRecords),
                kOnlyTheFile,
                "",
                {},
                [](const fs::path& w) { set_flags(w, 0, FS_APPEND_FL); },
                kPosixAttributes,
                kRootOnly},
        Storing{"a folder that can't be flushed after the rename says the records are there",
                [](const fs::path& w) { write(w / "notas.txt", "viejo"); },
                notas(kTwoRecords),
                kOnlyTheFile,
                "",
                failing("FAIL_FOLDER_FSYNC", EIO),
                {},
                kNoSuchCall,
                "",
                "tarvelo: notas.txt tiene los registros nuevos, pero no se pudo confirmar que "
                "est\xE9n en el disco: Input/output error\n"}),
    transcript::CaseName());

// A driver that answers each prompt only once it has shown, over pipes (as `expect` does): the
// prompt comes before the program waits for its reply, also where the pipe can't be asked
// whether bytes are waiting (Windows under Wine, on a Unix pipe).
TEST(TarveloDriven, EachPromptShowsBeforeTheProgramWaitsForItsReply) {
    const std::pair<const char*, const char*> steps[] = {
        {"estudiantes: ", "1\n"}, {"desea: ", "1\n"},  {"Carnet: ", "A-17\n"},
        {"Nombre: ", "Ana\n"},    {"Nota 1: ", "7\n"}, {"Nota 2: ", "9\n"},
        {"Nota 3: ", "10\n"},     {"Tarea: ", "6\n"},  {"Examen Final: ", "5\n"}};
    const transcript::Folder folder("driven");
    launch::Child child;
    child.command = transcript::command();
    child.directory = folder.path.string();
    const launch::Piped tarvelo = launch::start_piped(child);
    ASSERT_GT(tarvelo.pid, 0);
    std::string shown;
    for (const auto& [prompt, answer] : steps) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (shown.size() < std::strlen(prompt) ||
               shown.compare(shown.size() - std::strlen(prompt), std::string::npos, prompt) != 0) {
            pollfd ready{tarvelo.output, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            char bytes[4096];
            ssize_t got = 0;
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0 ||
                (got = read(tarvelo.output, bytes, sizeof bytes)) <= 0) {
                break;
            }
            shown.append(bytes, static_cast<std::size_t>(got));
        }
        ASSERT_TRUE(shown.size() >= std::strlen(prompt) &&
                    shown.compare(shown.size() - std::strlen(prompt), std::string::npos, prompt) ==
                        0)
            << "no \"" << prompt << "\" before the wait; shown: " << shown;
        ASSERT_EQ(::write(tarvelo.input, answer, std::strlen(answer)),
                  static_cast<ssize_t>(std::strlen(answer)));
    }
    close(tarvelo.input);
    launch::read_all(tarvelo.output);
    close(tarvelo.output);
    int status = 0;
    waitpid(tarvelo.pid, &status, 0);
    EXPECT_EQ(launch::exit_status(status), 0);
    std::ifstream file(folder.path / "notas.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), kAnaEcho);
}

// A full disk while the records are written: the earlier file stays, whole.
TEST(TarveloFile, AFullDiskKeepsTheEarlierFile) {
    // A filesystem too small for the records, mounted on the working folder.
    const auto small = [](const fs::path& folder) {
        return mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=256k") == 0;
    };
    {
        const fs::path probe =
            fs::temp_directory_path() / ("tarvelo-mount-" + std::to_string(getpid()));
        fs::create_directory(probe);
        const bool mounted = small(probe);
        const int why = errno;
        if (mounted) {
            umount(probe.c_str());
        }
        fs::remove(probe);
        if (!mounted) {
            // As the program beside kRootOnly shows.
            GTEST_SKIP() << "mounting a small filesystem needs root: " << std::strerror(why);
        }
    }
    const int students = 20000;
    std::string input = std::to_string(students) + "\n1\n";
    for (int i = 0; i < students; ++i) {
        input += kAna;
    }
    transcript::Options options;
    options.feed = transcript::Feed::file;
    const transcript::Result whole = transcript::run(input, options);
    options.prepare = [&](const fs::path& work) {
        ASSERT_TRUE(small(work));
        write(work / "notas.txt", "viejo");
    };
    options.inspect = [](const fs::path& work) { umount(work.c_str()); };
    const transcript::Result r = transcript::run(input, options);
    EXPECT_TRUE(r.out == whole.out);
    EXPECT_EQ(r.err, transcript::console_text(
                         "tarvelo: no se pudo escribir el archivo notas.txt: " + kDiskFull + "\n"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.files, notas("viejo"));
    EXPECT_EQ(r.names, kOnlyTheFile);
}

// What xfs keeps of a file beyond its mode and flags: the project id that its project quotas
// count, and the extent-size hint.
struct XfsCarried {
    unsigned project = 0;
    unsigned extent_size = 0;
    bool hinted = false;
};

XfsCarried xfs_carried(const fs::path& path) {
    XfsCarried c;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    fsxattr about{};
    if (fd >= 0 && ioctl(fd, FS_IOC_FSGETXATTR, &about) == 0) {
        c = {about.fsx_projid, about.fsx_extsize, (about.fsx_xflags & FS_XFLAG_EXTSIZE) != 0};
    }
    if (fd >= 0) {
        close(fd);
    }
    return c;
}

// On xfs the replaced file keeps the earlier file's project id and extent-size hint.
TEST(TarveloFile, OnXfsTheProjectIdAndTheExtentSizeHintStayWithTheFile) {
    if (transcript::launched()) {
        GTEST_SKIP() << kPosixAttributes;
    }
    if (geteuid() != 0) {
        GTEST_SKIP() << kRootOnly;
    }
    // Not a limit of the platform: ./test installs the tool for root.
    ASSERT_EQ(std::system("command -v mkfs.xfs > /dev/null 2>&1"), 0)
        << "no mkfs.xfs here: install Debian's xfsprogs";
    const fs::path image =
        fs::temp_directory_path() / ("tarvelo-xfs-" + std::to_string(getpid()) + ".img");
    {
        std::ofstream(image, std::ios::binary).close();
        fs::resize_file(image, std::uintmax_t{320} << 20);  // the least xfs takes, and sparse
    }
    ASSERT_EQ(std::system(("mkfs.xfs -q '" + image.string() + "'").c_str()), 0);
    ino_t earlier = 0;
    transcript::Options options;
    options.prepare = [&](const fs::path& work) {
        ASSERT_EQ(
            std::system(("mount -o loop '" + image.string() + "' '" + work.string() + "'").c_str()),
            0);
        // The hint is given while the file is empty, as xfs wants it.
        const int fd = open((work / "notas.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        fsxattr about{};
        ASSERT_EQ(ioctl(fd, FS_IOC_FSGETXATTR, &about), 0);
        about.fsx_projid = 42;
        about.fsx_extsize = 1 << 20;
        about.fsx_xflags |= FS_XFLAG_EXTSIZE;
        ASSERT_EQ(ioctl(fd, FS_IOC_FSSETXATTR, &about), 0) << std::strerror(errno);
        ASSERT_EQ(::write(fd, "viejo", 5), 5);
        close(fd);
        earlier = inode(work / "notas.txt");
    };
    options.inspect = [&](const fs::path& work) {
        const XfsCarried c = xfs_carried(work / "notas.txt");
        EXPECT_EQ(c.project, 42u);
        EXPECT_EQ(c.extent_size, 1u << 20);
        EXPECT_TRUE(c.hinted);
        EXPECT_NE(inode(work / "notas.txt"), earlier) << "written in place";
        umount(work.c_str());
    };
    const transcript::Result r = transcript::run(kTwo, options);
    fs::remove(image);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files, notas(kTwoRecords));
}

// Whether the working folder holds the new file that is still being written.
bool writing(const fs::path& work) {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(work, ignored)) {
        if (entry.path().filename().string().rfind("notas.txt.", 0) == 0) {
            return true;
        }
    }
    return false;
}

// Waits until `done` or 20 seconds have passed.
void wait_until(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
}

// Sends `signal` (0: none) to the program `delay` after its new file appeared, and measures
// how long that file was there. The process is named by a descriptor, so no other process
// can receive the signal.
class Interrupter {
  public:
    Interrupter(int signal, std::chrono::microseconds delay) : signal_(signal), delay_(delay) {}
    void start(int pid, const fs::path& work) {
        const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
        thread_ = std::thread([=] {
            wait_until([&] { return writing(work); });
            seen_ = writing(work);
            const auto appeared = std::chrono::steady_clock::now();
            if (signal_ != 0) {
                std::this_thread::sleep_for(delay_);
                syscall(SYS_pidfd_send_signal, process, signal_, nullptr, 0);
            }
            wait_until([&] { return !writing(work); });
            there_ = std::chrono::duration_cast<std::chrono::microseconds>(
                std::chrono::steady_clock::now() - appeared);
            close(process);
        });
    }
    std::chrono::microseconds stop() {
        thread_.join();
        return there_;
    }
    bool seen() const { return seen_; }

  private:
    int signal_;
    std::chrono::microseconds delay_;
    std::thread thread_;
    std::chrono::microseconds there_{};
    bool seen_ = false;
};

// The status of a program that `signal` ended. Wine turns SIGINT into the console's Ctrl-C,
// which ends the program with STATUS_CONTROL_C_EXIT (0xC000013A), of which a Linux parent sees
// the low byte.
int ended(int signal) {
    return transcript::launched() && signal == SIGINT ? 0x3A : 128 + signal;
}

// A file written in place (here through a symbolic link) is locked for the whole store: a run
// that finds another holding it waits, says so once the wait is long, and then stores its
// records whole.
TEST(TarveloFile, ARunWaitsForTheLockOfAFileWrittenInPlace) {
    if (transcript::launched()) {
        GTEST_SKIP() << kWineLinks;
    }
    int held = -1;
    std::thread release;
    transcript::Options options;
    options.prepare = [&held](const fs::path& w) {
        write(w / "destino.txt", "viejo");
        fs::create_symlink("destino.txt", w / "notas.txt");
        held = open((w / "destino.txt").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
    };
    options.on_start = [&](int, const fs::path&) {
        release = std::thread([&held] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1600));
            close(held);  // the other run's end
        });
    };
    const auto r = transcript::run(kTwo, options);
    release.join();
    EXPECT_EQ(r.err, "tarvelo: esperando a que otro programa termine de usar notas.txt\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.files, (std::map<std::string, std::string>{{"destino.txt", kTwoRecords}}));
}

// Killed or interrupted at many moments while the records are written, "notas.txt" holds
// either the earlier bytes or all of the new ones; an interrupt leaves nothing beside it.
TEST(TarveloFile, AKillWhileTheRecordsAreWrittenLeavesTheEarlierFileOrTheNew) {
    const int students = 300000;
    std::string input = std::to_string(students) + "\n1\n";
    for (int i = 0; i < students; ++i) {
        input += kAna;
    }
    const std::string earlier(100000, 'v');
    transcript::Options options = with_file("notas.txt", earlier);
    options.feed = transcript::Feed::file;
    Interrupter measure(0, std::chrono::microseconds(0));
    options.on_start = [&](int pid, const fs::path& work) { measure.start(pid, work); };
    const transcript::Result whole = transcript::run(input, options);
    const auto writing_time = measure.stop();
    ASSERT_EQ(whole.status, 0);
    ASSERT_TRUE(measure.seen()) << "no new file beside the earlier one";
    const std::string records = whole.files.at("notas.txt");
    ASSERT_EQ(records.size(), std::size_t{20} * students);

    for (const int signal : {SIGKILL, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        // Moments spread over most of the time from the new file's appearance to its taking
        // the earlier one's place (a signal takes a moment to arrive, under Wine more), taken
        // in turn until 30 signals have come inside it, on a busy machine too.
        const int moments = 50;
        int inside = 0;  // signals that came before the new file took the earlier one's place
        for (int k = 0; k < 3 * moments && inside < 30; ++k) {
            Interrupter interrupter(signal, writing_time * (k % moments) * 4 / (moments * 5));
            options.on_start = [&](int pid, const fs::path& work) { interrupter.start(pid, work); };
            const transcript::Result r = transcript::run(input, options);
            interrupter.stop();
            const auto stored = r.files.find("notas.txt");
            ASSERT_NE(stored, r.files.end());
            EXPECT_TRUE(stored->second == earlier || stored->second == records)
                << "moment " << k << ": " << stored->second.size() << " bytes";
            EXPECT_EQ(r.status, stored->second == records && r.status == 0 ? 0 : ended(signal));
            // Nothing said of a store that the signal ended: the new file's removal is no failure.
            EXPECT_EQ(transcript::without_wine_lines(r.err), "") << "moment " << k;
            // Only a kill, which no program can catch, leaves the new file behind.
            const bool left = r.names.size() == 2;
            EXPECT_TRUE(r.names == kOnlyTheFile || (left && signal == SIGKILL)) << "moment " << k;
            inside += stored->second == earlier ? 1 : 0;
        }
        EXPECT_GE(inside, 30);
    }
}

// A class whose echo is longer than 16 MiB, from which standard output into a pipe or a file is
// written on a thread of its own: its transcript and its file, as they must come.
struct LongClass {
    std::string input;
    std::string output;
    std::string records;
};

const LongClass& long_class() {
    static const LongClass c = [] {
        const int students = 300000;
        LongClass made;
        made.input = std::to_string(students) + "\n1\n";
        made.output = kOpening;
        for (int i = 0; i < students; ++i) {
            made.input += kAna;
            made.output += prompts(i) + kAnaEcho;
            made.records += kAnaEcho;
        }
        made.output = transcript::console_text(made.output);
        return made;
    }();
    return c;
}

TEST(TarveloLongOutput, ComesWholeIntoAPipeAndIntoAFile) {
    const LongClass& c = long_class();
    ASSERT_GT(c.output.size(), std::size_t{24} << 20);
    for (const auto screen : {transcript::Screen::pipe, transcript::Screen::file}) {
        for (const auto feed : {transcript::Feed::pipe, transcript::Feed::file}) {
            SCOPED_TRACE(
                testing::Message()
                << "output into a " << (screen == transcript::Screen::pipe ? "pipe" : "file")
                << ", input from a " << (feed == transcript::Feed::pipe ? "pipe" : "file"));
            transcript::Options options;
            options.screen = screen;
            options.feed = feed;
            const transcript::Result r = transcript::run(c.input, options);
            EXPECT_EQ(r.status, 0);
            EXPECT_EQ(r.err, "");
            EXPECT_EQ(r.out.size(), c.output.size());
            EXPECT_TRUE(r.out == c.output) << "the output differs";
            EXPECT_TRUE(r.files == notas(c.records)) << "notas.txt differs";
        }
    }
}

// A write that fails after 20 MiB, the thread's: a reader that goes away, a file that may grow
// no further. The failure is reported once, with status 1; the output is what was written
// before it, and "notas.txt" is written all the same.
TEST(TarveloLongOutput, AWriteThatFailsOnTheWayIsReported) {
    const LongClass& c = long_class();
    const std::size_t limit = std::size_t{20} << 20;
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "the reader goes away" : "the file reaches its size limit");
        transcript::Options options;
        if (pipe) {
            options.reader_leaves_after = limit;
        } else {
            options.screen = transcript::Screen::file;
            options.arrangements.push_back(transcript::file_size_limit(limit));
        }
        const transcript::Result r = transcript::run(c.input, options);
        const std::string reason = pipe ? kReaderGone : kTooLarge;
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, transcript::console_text(
                             "tarvelo: no se pudo escribir la salida: " + reason + "\n"));
        if (pipe) {
            EXPECT_GE(r.out.size(), limit);
            EXPECT_LT(r.out.size(), c.output.size());
        } else {
            EXPECT_EQ(r.out.size(), limit);
        }
        EXPECT_EQ(c.output.compare(0, r.out.size(), r.out), 0) << "not the output's beginning";
        EXPECT_TRUE(r.files == notas(c.records)) << "notas.txt differs";
    }
}

// Room for 2147483647 records is about 146 GB; the limit makes sure the machine refuses it.
TEST(TarveloMemory, ACountTooLargeEndsBeforeTheMenu) {
    transcript::Options options = with_file("notas.txt", "viejo");
#ifdef UNDER_ADDRESS_SANITIZER
    setenv("ASAN_OPTIONS", "allocator_may_return_null=1:max_allocation_size_mb=4096", 1);
#else
    if (!transcript::launched()) {  // Wine needs more address space than that for itself
        options.arrangements.push_back(transcript::memory_limit(std::size_t{1} << 30));
    }
#endif
    auto r = transcript::run("2147483647\n1\n", options);
#ifdef UNDER_ADDRESS_SANITIZER
    // The sanitizer reports the refusal in a line of its own before the program's.
    r.err.erase(0, r.err.find("tarvelo:"));
#endif
    EXPECT_EQ(r.out, kCount);
    EXPECT_EQ(r.err, transcript::console_text(
                         "tarvelo: no hay memoria suficiente para 2147483647 estudiantes\n"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.files, notas("viejo"));
}

// Where standard output and error are one stream, the error line comes after the prompt that
// was printed before it.
TEST(TarveloMemory, TheErrorLineFollowsThePromptInOneStream) {
    transcript::Options options;
#ifdef UNDER_ADDRESS_SANITIZER
    setenv("ASAN_OPTIONS", "allocator_may_return_null=1:max_allocation_size_mb=4096", 1);
#else
    if (!transcript::launched()) {
        options.arrangements.push_back(transcript::memory_limit(std::size_t{1} << 30));
    }
#endif
    options.arrangements.push_back(transcript::errors_with_output());
    auto r = transcript::run("2147483647\n1\n", options);
#ifdef UNDER_ADDRESS_SANITIZER
    // The sanitizer's own line about the refusal comes first.
    if (const std::size_t report = r.out.find("=="); report != std::string::npos) {
        r.out.erase(report, r.out.find('\n', report) + 1 - report);
    }
#endif
    EXPECT_EQ(r.out,
              transcript::console_text(
                  kCount + "tarvelo: no hay memoria suficiente para 2147483647 estudiantes\n"));
    EXPECT_EQ(r.status, 1);
}

// The records' echoes in Tarvelo's output, joined, when the output is the opening and then
// each student's heading and prompts followed by an echo of the record's shape.
std::string echoes(const std::string& console_out, int students) {
    const std::string out = transcript::linux_text(console_out);
    const std::string echo = "[^\n]{0,7} [^ \t\n\r\v\f]{0,39} (-?[0-9]+ ){5}";
    if (out.compare(0, kOpening.size(), kOpening) != 0) {
        return "<no opening>";
    }
    std::string rest = out.substr(kOpening.size());
    std::string joined;
    for (int i = 0; i < students; ++i) {
        if (rest.compare(0, prompts(i).size(), prompts(i)) != 0) {
            return "<no prompts of student " + std::to_string(i) + ">";
        }
        rest.erase(0, prompts(i).size());
        // An echo holds no line break, so the next heading can't be part of it.
        const std::size_t end = i + 1 < students ? rest.find(prompts(i + 1)) : rest.size();
        if (end == std::string::npos || !transcript::matches(rest.substr(0, end), echo)) {
            return "<no echo of student " + std::to_string(i) + ">";
        }
        joined += rest.substr(0, end);
        rest.erase(0, end);
    }
    return joined;
}

TEST(TarveloRobust, EveryPrefixOfADialogueEndsAndWritesItsEcho) {
    const std::string dialogue = "2\n1\n" + kAna + "B 2\nLuis\n1\n2\n3\n4\n5\n";
    transcript::for_every_prefix(dialogue,
                                 [](const std::string& input, const transcript::Result& r) {
                                     const int students = input.empty() ? 0 : 2;
                                     const std::string joined = echoes(r.out, students);
                                     EXPECT_EQ(r.files, notas(joined)) << r.out;
                                 });
}

TEST(TarveloRobust, RandomInputEndsAndTheFileHoldsTheEcho) {
    for (const std::string& garbage : transcript::garbage(1, 40)) {
        const auto r = transcript::run("3\n1\n" + garbage);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        const std::string joined = echoes(r.out, 3);
        EXPECT_EQ(r.files, notas(joined)) << testing::PrintToString(garbage.substr(0, 200));
    }
}

// Typed a line at a time: every prompt shows before the program waits, and it waits exactly
// where the dialogue says.
TEST(TarveloTerminal, WaitsForEachReplyAfterItsPrompt) {
    transcript::Terminal t;
    EXPECT_EQ(t.shows(kCount), kCount);
    t.type("2\n");
    EXPECT_EQ(t.shows(kMenu), kMenu);
    t.type("1\n");
    EXPECT_EQ(t.shows("ESTUDIANTE 0\nCarnet: "), "ESTUDIANTE 0\nCarnet: ");
    t.type("A-17\n");
    EXPECT_EQ(t.shows("Nombre: "), "Nombre: ");
    t.type("\n");
    EXPECT_EQ(t.shows_nothing_more(), "");
    t.type("Ana Ruiz\n");
    EXPECT_EQ(t.shows("Nota 1: "), "Nota 1: ");
    t.type("7 8\n");
    EXPECT_EQ(t.shows("Nota 2: "), "Nota 2: ");
    EXPECT_EQ(t.shows_nothing_more(), "");
    t.type("9\n");
    EXPECT_EQ(t.shows("Nota 3: "), "Nota 3: ");
    t.type("10\n");
    EXPECT_EQ(t.shows("Tarea: "), "Tarea: ");
    t.type("6\n");
    EXPECT_EQ(t.shows("Examen Final: "), "Examen Final: ");
    EXPECT_EQ(t.file("notas.txt"), "");  // not touched during the dialogue
    t.type("5\n");
    const std::string next = kAnaEcho + "ESTUDIANTE 1\nCarnet: ";
    EXPECT_EQ(t.shows(next), next);
    const std::pair<const char*, std::string> second[] = {
        {"B-2\n", "Nombre: "}, {"Luis\n", "Nota 1: "}, {"1\n", "Nota 2: "},
        {"2\n", "Nota 3: "},   {"3\n", "Tarea: "},     {"4\n", "Examen Final: "}};
    for (const auto& [reply, prompt] : second) {
        t.type(reply);
        EXPECT_EQ(t.shows(prompt), prompt);
    }
    t.type("5\n");
    EXPECT_EQ(t.shows("B-2 Luis 1 2 3 4 5 "), "B-2 Luis 1 2 3 4 5 ");
    EXPECT_EQ(t.finish(), 0);
    EXPECT_EQ(t.file("notas.txt"), kAnaEcho + "B-2 Luis 1 2 3 4 5 ");
}

TEST(TarveloTerminal, ACountLineWithTwoNumbersAnswersTheMenu) {
    transcript::Terminal t;
    EXPECT_EQ(t.shows(kCount), kCount);
    t.type("3 2\n");
    const std::string shown = kMenu + "ESTUDIANTE 0\nCarnet: ";
    EXPECT_EQ(t.shows(shown), shown);
    EXPECT_EQ(t.shows_nothing_more(), "");
}

// The same lines typed one at a time and fed from a pipe give the same bytes.
TEST(TarveloTerminal, TypedAndPipedGiveTheSameTranscript) {
    const std::string lines = "1\n7\n" + kAna;
    const auto piped = transcript::run(lines);
    transcript::Terminal t;
    std::string typed = t.shows(kCount);
    std::size_t start = 0;
    for (std::size_t end = lines.find('\n'); end != std::string::npos;
         end = lines.find('\n', start)) {
        t.type(lines.substr(start, end + 1 - start));
        start = end + 1;
        typed += t.shows_nothing_more();
    }
    // Whatever a slow machine has not shown yet within those moments.
    typed += t.shows(piped.out.substr(std::min(typed.size(), piped.out.size())));
    EXPECT_EQ(t.finish(), 0);
    EXPECT_EQ(typed, piped.out);
    EXPECT_EQ(t.file("notas.txt"), piped.files.at("notas.txt"));
}

}  // namespace
