// Files stored whole on POSIX systems (a new file beside the file, fsync'd, renamed over it),
// and the advice for the large block the records are gathered in first.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform.hpp"
#include "posix.hpp"

namespace console::platform {
namespace {

using posix::HeldSignals;

// The new file while it is written, for the handler of Ctrl-C and Ctrl-\ that removes it.
char removing[PATH_MAX];
volatile std::sig_atomic_t armed = 0;
struct sigaction interrupt_before {};
struct sigaction quit_before {};

extern "C" void on_interrupt(int signal) {
    if (armed != 0) {
        unlink(removing);
        armed = 0;
    }
    // What the signal did before: the program's end, after whatever that handler puts back.
    sigaction(signal, signal == SIGINT ? &interrupt_before : &quit_before, nullptr);
    raise(signal);
}

void catch_interrupts() {
    for (const int signal : {SIGINT, SIGQUIT}) {
        struct sigaction& before = signal == SIGINT ? interrupt_before : quit_before;
        sigaction(signal, nullptr, &before);
        if (before.sa_handler != SIG_IGN) {
            struct sigaction action {};
            action.sa_handler = on_interrupt;
            sigemptyset(&action.sa_mask);
            sigaction(signal, &action, nullptr);
        }
    }
}

void release_interrupts() {
    sigaction(SIGINT, &interrupt_before, nullptr);
    sigaction(SIGQUIT, &quit_before, nullptr);
}

// A descriptor that can't be flushed to a disk (a FIFO, a device) has nothing to flush.
bool synced(int fd) {
    return fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

// Whether this user may write the regular file `name`, as the system itself answers it.
bool writable(const char* name) {
    const int fd = ::open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    close(fd);
    return true;
}

// The folder that holds `name`, as a path to open.
std::string folder_of(const std::string& name) {
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
}

// The permission bits that creating a file gives it: 0666 less the umask.
mode_t created_mode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// The disk is asked to take each run of this many bytes once it is written, so that the flush
// at the end waits for the last run alone.
constexpr std::uint64_t kWriteBack = std::uint64_t{1} << 22;

void start_writeback(int fd, std::uint64_t from, std::uint64_t size) {
#ifdef CONSOLA_HAVE_SYNC_FILE_RANGE
    // Advice only: a file that can't take it (a FIFO, a device) is flushed, or not, as ever.
    sync_file_range(fd, static_cast<off_t>(from), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#else
    (void)fd;
    (void)from;
    (void)size;
#endif
}

}  // namespace

// Large pages for the whole pages of the block; a system without them ignores the advice.
void will_fill(void* data, std::size_t size) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto start = (reinterpret_cast<std::uintptr_t>(data) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + size) / page * page;
    if (end > start) {
        madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
    }
}

StoredFile::~StoredFile() {
    abandon();
}

void StoredFile::abandon() {
    if (handle_ >= 0) {
        close(static_cast<int>(handle_));
        handle_ = -1;
    }
    if (!new_name_.empty()) {
        const HeldSignals held{SIGINT, SIGQUIT};  // the name and its flag change together
        unlink(new_name_.c_str());
        armed = 0;
        new_name_.clear();
        release_interrupts();
    }
}

bool StoredFile::open(const char* name, int& reason) {
    name_ = name;
    struct stat earlier {};
    const bool existed = lstat(name, &earlier) == 0;
    // A file this user may not write is left to the open below, which refuses it as ever.
    const bool replace = existed ? S_ISREG(earlier.st_mode) && earlier.st_nlink == 1 &&
                                       earlier.st_uid == geteuid() && writable(name)
                                 : errno == ENOENT;
    const std::string pattern = name_ + ".XXXXXX";
    if (replace && pattern.size() < sizeof removing) {
        const HeldSignals held{SIGINT, SIGQUIT};  // the name and its flag change together
        std::memcpy(removing, pattern.c_str(), pattern.size() + 1);
        const int fd = mkstemp(removing);
        if (fd >= 0) {
            catch_interrupts();
            armed = 1;
            new_name_ = removing;
            handle_ = fd;
        } else if (errno != EACCES && errno != EPERM && errno != EROFS) {
            reason = errno;  // such as no room for one more file: the earlier one stays
            return false;
        }
    }
    if (handle_ >= 0) {
        // The earlier file's permissions and group; where this user can't give it that
        // group, the file is written in place.
        const int fd = static_cast<int>(handle_);
        if (existed ? fchmod(fd, earlier.st_mode & 07777) == 0 &&
                          fchown(fd, static_cast<uid_t>(-1), earlier.st_gid) == 0
                    : fchmod(fd, created_mode()) == 0) {
            return true;
        }
        abandon();
    }
    // In place. The open of a FIFO waits for its reader.
    int fd = -1;
    while ((fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666)) < 0 &&
           errno == EINTR) {
    }
    if (fd < 0) {
        reason = errno;
        return false;
    }
    handle_ = fd;
    return true;
}

bool StoredFile::write(const char* data, std::size_t size, int& reason) {
    while (size > 0) {
        const ssize_t put =
            ::write(static_cast<int>(handle_), data, std::min<std::size_t>(size, SSIZE_MAX));
        if (put > 0) {
            data += put;
            size -= static_cast<std::size_t>(put);
            written_ += static_cast<std::uint64_t>(put);
        } else if (put == 0 || errno != EINTR) {
            reason = put == 0 ? EIO : errno;
            return false;
        }
    }
    if (written_ - written_back_ >= kWriteBack) {
        start_writeback(static_cast<int>(handle_), written_back_, written_ - written_back_);
        written_back_ = written_;
    }
    return true;
}

bool StoredFile::keep(int& reason) {
    const int fd = static_cast<int>(handle_);
    handle_ = -1;
    if (!synced(fd)) {
        reason = errno;
        close(fd);
        abandon();
        return false;
    }
    if (close(fd) != 0 && errno != EINTR) {
        reason = errno;
        abandon();
        return false;
    }
    if (new_name_.empty()) {
        return true;
    }
    {
        const HeldSignals held{SIGINT, SIGQUIT};  // the name and its flag change together
        if (rename(new_name_.c_str(), name_.c_str()) != 0) {
            reason = errno;
            abandon();
            return false;
        }
        armed = 0;
        new_name_.clear();
        release_interrupts();
    }
    // The rename itself on the disk. A folder this user may not read is left to the system.
    const int folder = ::open(folder_of(name_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return true;
    }
    const bool done = synced(folder);
    if (!done) {
        reason = errno;
    }
    close(folder);
    return done;
}

}  // namespace console::platform
