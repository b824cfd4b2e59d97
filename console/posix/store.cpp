// Files stored whole on POSIX systems (a new file beside the file, given all that the earlier
// one carries, fsync'd, renamed over it), and the advice for the large block the records are
// gathered in first.
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform.hpp"
#include "posix/attributes.hpp"
#include "posix/signals.hpp"

namespace console::platform {
namespace {

using posix::flags_of;
using posix::give_attributes;
using posix::HeldSignals;
using posix::kOwnersFlags;

// The new file while it is written, for the handler of Ctrl-C and Ctrl-\ that removes it, and
// whether there is one: its name is kept here, where keeping it takes no memory that could be
// short after the file exists.
char removing[PATH_MAX];
volatile std::sig_atomic_t armed = 0;
bool beside = false;

// Before Ctrl-C or Ctrl-\ ends the program: the new file removed.
void remove_the_new_file() {
    if (armed != 0) {
        unlink(removing);
        armed = 0;
    }
}

// A descriptor that can't be flushed to a disk (a FIFO, a device) has nothing to flush.
bool synced(int fd) {
    return fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
}

// The folder that holds `name`, as a path to open, in `folder`; false where it is too long.
bool folder_of(const char* name, char (&folder)[PATH_MAX]) {
    const char* const slash = std::strrchr(name, '/');
    if (slash == nullptr) {
        std::strcpy(folder, ".");
        return true;
    }
    const auto length = std::max<std::size_t>(static_cast<std::size_t>(slash - name), 1);
    if (length >= sizeof folder) {
        return false;
    }
    std::memcpy(folder, name, length);
    folder[length] = '\0';
    return true;
}

// Whether the file `name` is mounted there, over whatever its folder holds.
bool mount_point(const char* name, const struct stat& file, const char* folder) {
#ifdef STATX_ATTR_MOUNT_ROOT
    struct statx about {};
    if (statx(AT_FDCWD, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE, &about) == 0 &&
        (about.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
        return (about.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    }
#endif
    struct stat holder {};
    return stat(folder, &holder) != 0 || holder.st_dev != file.st_dev;
}

// Whether the folder takes new names but lets none be removed or renamed.
bool append_only(const char* folder) {
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;  // then the new file can't be made there either
    }
    unsigned flags = 0;
    const bool known = flags_of(fd, flags);
    close(fd);
    return known && (flags & FS_APPEND_FL) != 0;
}

// A name beside `name` that no file has yet, in `taken`, and the new file under it with
// `mode` (less the umask or the folder's default access list, as the system applies them).
int create_beside(const char* name, mode_t mode, char (&taken)[PATH_MAX]) {
    static const char letters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    const std::size_t length = std::strlen(name);
    if (length + 8 > sizeof taken) {
        errno = ENAMETOOLONG;
        return -1;
    }
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    std::uint64_t seed = (static_cast<std::uint64_t>(t.tv_nsec) << 20) ^
                         static_cast<std::uint64_t>(t.tv_sec) ^
                         (static_cast<std::uint64_t>(getpid()) << 40);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::memcpy(taken, name, length);
        taken[length] = '.';
        for (std::size_t i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            taken[length + 1 + i] = letters[(seed >> 33) % (sizeof letters - 1)];
        }
        taken[length + 7] = '\0';
        const int fd = ::open(taken, O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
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

// How long a FIFO is looked at again for a reader, or a file held by another run for its lock.
constexpr int kReaderPollMilliseconds = 50;
// How long a wait for another run's lock lasts before the program says that it waits.
constexpr int kLockPatienceMilliseconds = 1000;

// Whether a call that gives the new file what the earlier one carries failed because this user
// may not give it or the file system has no such thing: a property of the file, which sends
// the store in place. Any other failure (a full disk, a quota, an I/O error) is one like every
// other failure of the new file.
bool refused(int failure) {
    return failure == EPERM || failure == EACCES || failure == ENOTSUP || failure == EOPNOTSUPP ||
           failure == ENOTTY || failure == EINVAL;
}

// The group a new file in `folder` gets: the folder's where it passes its group on, else the
// program's.
gid_t group_of_new_files(const char* folder) {
    struct stat holder {};
    return stat(folder, &holder) == 0 && (holder.st_mode & S_ISGID) != 0 ? holder.st_gid
                                                                         : getegid();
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
    if (state_.file >= 0) {
        close(state_.file);
        state_.file = -1;
    }
    if (state_.earlier >= 0) {
        close(state_.earlier);
        state_.earlier = -1;
    }
    if (beside) {
        const HeldSignals held{SIGINT, SIGQUIT};  // the name and its flag change together
        unlink(removing);
        armed = 0;
        beside = false;
    }
}

// Replacing is chosen where it changes nothing but the bytes: no earlier file (in a folder
// whose names may be renamed), or a regular file of this user's (or any user's, for root, who
// gives the new file its owner) with one name, not mounted there, that this user may write, in
// such a folder. Everything else is written in place.
StoredFile::Way StoredFile::choose(const char* name) {
    char folder[PATH_MAX];
    struct stat file {};
    if (lstat(name, &file) != 0) {
        return errno == ENOENT && folder_of(name, folder) && !append_only(folder) ? Way::replace
                                                                                  : Way::in_place;
    }
    if (!S_ISREG(file.st_mode) || file.st_nlink != 1 ||
        (file.st_uid != geteuid() && geteuid() != 0) || !folder_of(name, folder) ||
        mount_point(name, file, folder) || append_only(folder)) {
        return Way::in_place;
    }
    // The new file is made with the earlier one's permission bits, so that a mount that sets
    // no mode still gives it them; the group's only where it will have the earlier group.
    state_.mode = file.st_mode & 0777;
    if (file.st_gid != group_of_new_files(folder)) {
        state_.mode &= ~static_cast<mode_t>(S_IRWXG);
    }
    // Opened for writing, as the system itself answers whether this user may write it; its
    // attributes and flags are read through it.
    state_.earlier = ::open(name, O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    return state_.earlier >= 0 ? Way::replace : Way::in_place;
}

// The new file is given the earlier one's group, extended attributes (its access list among
// them), permission bits and flags, in that order, since each of the first may change the
// bits; false where any of them can't be given, found out before the earlier file is touched.
// A mode that the file system can't set (FAT) is no reason to write in place: a new file that
// gives no one more than the earlier one did replaces it.
Reason StoredFile::give_earlier() {
    const int from = state_.earlier;
    const int to = state_.file;
    // A property of the file or its file system refuses: in place; anything else fails.
    const auto failed = [this](int failure) {
        if (refused(failure)) {
            way_ = Way::in_place;
            return Reason{};
        }
        return Reason{failure};
    };
    struct stat earlier {};
    struct stat made {};
    if (fstat(from, &earlier) != 0 || fstat(to, &made) != 0) {
        return Reason{errno};
    }
    const bool root = geteuid() == 0;
    if ((made.st_gid != earlier.st_gid || (root && made.st_uid != earlier.st_uid)) &&
        fchown(to, root ? earlier.st_uid : static_cast<uid_t>(-1), earlier.st_gid) != 0) {
        return failed(errno);
    }
    errno = 0;
    if (!give_attributes(from, to) || !posix::carry_file_system_attributes(from, to)) {
        return failed(errno != 0 ? errno : EIO);
    }
    const mode_t mode = earlier.st_mode & 07777;
    if (fchmod(to, mode) != 0) {
        const int failure = errno;
        if (fstat(to, &made) != 0 || (made.st_mode & 07777 & ~mode) != 0) {
            return Reason{failure};  // the new file would show the records to more than before
        }
        state_.mode = made.st_mode & 07777;
    } else {
        state_.mode = mode;
    }
    unsigned wanted = 0;
    unsigned present = 0;
    if (!flags_of(from, wanted) || !flags_of(to, present)) {
        return failed(errno);
    }
    if ((present & kOwnersFlags) != (wanted & kOwnersFlags)) {
        int flags = static_cast<int>((present & ~kOwnersFlags) | (wanted & kOwnersFlags));
        if (ioctl(to, FS_IOC_SETFLAGS, &flags) != 0 || !flags_of(to, present)) {
            return failed(errno);
        }
        if ((present & kOwnersFlags) != (wanted & kOwnersFlags)) {
            way_ = Way::in_place;
            return Reason{};
        }
    }
    if (fstat(to, &made) != 0) {
        return Reason{errno};
    }
    if (made.st_gid != earlier.st_gid || (made.st_mode & 07777) != state_.mode) {
        way_ = Way::in_place;
    }
    return Reason{};
}

// Writing takes a set-user-ID or set-group-ID bit and capabilities away from a file; once the
// bytes are written, they are given back.
Reason StoredFile::give_back() {
    const int to = state_.file;
    struct stat made {};
    if (fstat(to, &made) != 0) {
        return Reason{errno};
    }
    if ((made.st_mode & 07777) != state_.mode && fchmod(to, state_.mode) != 0) {
        return Reason{errno};
    }
    if (!give_attributes(state_.earlier, to)) {
        return Reason{errno != 0 ? errno : EIO};
    }
    if (fstat(to, &made) != 0) {
        return Reason{errno};
    }
    if ((made.st_mode & 07777) != state_.mode) {
        return Reason{EPERM};
    }
    return Reason{};
}

// The new file beside the file, with no more permission bits than the earlier file gives the
// new file's group and the others until it has what the earlier file carries. A folder
// that takes no new file is written in place; any other failure (such as no room for one more
// file) leaves the earlier file as it was.
Reason StoredFile::create_replacement() {
    {
        const HeldSignals held{SIGINT, SIGQUIT};  // the name and its flag change together
        // The step is there before the file, so that no Ctrl-C can leave it behind.
        posix::undo_on_interrupt(remove_the_new_file);
        const int fd =
            create_beside(name_.c_str(), state_.earlier >= 0 ? state_.mode : 0666, removing);
        if (fd < 0) {
            const int failure = errno;
            if (failure == EACCES || failure == EPERM || failure == EROFS) {
                way_ = Way::in_place;
                return Reason{};
            }
            return Reason{failure};
        }
        armed = 1;
        beside = true;
        state_.file = fd;
    }
    return state_.earlier < 0 ? Reason{} : give_earlier();
}

// A FIFO is opened without waiting for its reader, and looked at again until one comes, so that
// a stop request ends the wait. A regular file is locked before it is emptied, for the whole
// store, so that two runs never write it at once; a run that finds it locked waits, and says so
// once the wait is long. Its permission bits, which writing it may take a set-user-ID bit from,
// are given back at the end.
Reason StoredFile::open_in_place(const char* name) {
    int fd = -1;
    for (;;) {
        fd = ::open(name, O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0666);
        if (fd >= 0) {
            break;
        }
        struct stat file {};
        const int failure = errno;
        if (failure == ENXIO && stat(name, &file) == 0 && S_ISFIFO(file.st_mode)) {
            if (!posix::pause_for(kReaderPollMilliseconds)) {
                return Reason{-posix::stop_signal};
            }
        } else if (failure != EINTR) {
            return Reason{failure};
        }
    }
    state_.file = fd;
    struct stat file {};
    if (fstat(fd, &file) != 0) {
        return Reason{errno};
    }
    if (!S_ISREG(file.st_mode)) {
        return Reason{};
    }
    for (int waited = 0; flock(fd, LOCK_EX | LOCK_NB) != 0; waited += kReaderPollMilliseconds) {
        if (errno != EWOULDBLOCK && errno != EINTR) {
            break;  // a file system without locks: written as ever
        }
        if (waited == kLockPatienceMilliseconds && on_wait) {
            on_wait();
        }
        if (!posix::pause_for(kReaderPollMilliseconds)) {
            return Reason{-posix::stop_signal};
        }
    }
    if (ftruncate(fd, 0) != 0) {
        return Reason{errno};
    }
    state_.mode = file.st_mode & 07777;
    state_.mode_to_give_back = file.st_uid == geteuid();
    return Reason{};
}

bool StoredFile::write(const char* data, std::size_t size, int& reason) {
    if (!posix::write_all(state_.file, data, size, reason)) {
        return false;
    }
    state_.written += size;
    if (state_.written - state_.written_back >= kWriteBack) {
        start_writeback(state_.file, state_.written_back, state_.written - state_.written_back);
        state_.written_back = state_.written;
    }
    return true;
}

StoredFile::Kept StoredFile::keep() {
    if (state_.earlier >= 0) {
        if (const Reason given = give_back(); given.failed()) {
            abandon();
            return {given};
        }
    }
    const int fd = state_.file;
    struct stat now {};
    if (state_.mode_to_give_back && fstat(fd, &now) == 0 && (now.st_mode & 07777) != state_.mode &&
        fchmod(fd, state_.mode) != 0) {
        const Reason failure{errno};
        abandon();
        return {failure};
    }
    state_.file = -1;
    if (!synced(fd)) {
        const Reason failure{errno};
        close(fd);
        abandon();
        return {failure};
    }
    if (close(fd) != 0 && errno != EINTR) {
        const Reason failure{errno};
        abandon();
        return {failure};
    }
    if (!beside) {
        return {};
    }
    {
        const HeldSignals held{SIGINT, SIGQUIT};  // the name and its flag change together
        if (rename(removing, name_.c_str()) != 0) {
            const Reason failure{errno};
            abandon();
            return {failure};
        }
        armed = 0;
        beside = false;
    }
    abandon();
    // The rename itself on the disk. A folder this user may not read is left to the system.
    char folder_name[PATH_MAX];
    const int folder = folder_of(name_.c_str(), folder_name)
                           ? ::open(folder_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                           : -1;
    if (folder < 0) {
        return {};
    }
    const Reason unconfirmed{synced(folder) ? 0 : errno};
    close(folder);
    return {unconfirmed, unconfirmed.failed()};
}

}  // namespace console::platform
