// Calls that fail on request, preloaded into a program under test: FAIL_FCHMOD=<errno> makes
// every fchmod fail, as on a file system without modes; FAIL_FOLDER_FSYNC=<errno> every fsync
// of a folder; FAIL_FCHOWN, FAIL_FSETXATTR and FAIL_FLISTXATTR every fchown, fsetxattr and
// flistxattr, as a full disk, a quota or an I/O error does. Every other call is the system's.
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

// The errno that `variable` asks for, or 0.
int asked(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr ? std::atoi(value) : 0;
}

}  // namespace

extern "C" int fchmod(int fd, mode_t mode) {
    if (const int failure = asked("FAIL_FCHMOD")) {
        errno = failure;
        return -1;
    }
    using Call = int (*)(int, mode_t);
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, "fchmod"))(fd, mode);
}

extern "C" int fsync(int fd) {
    struct stat file {};
    if (const int failure = asked("FAIL_FOLDER_FSYNC");
        failure != 0 && fstat(fd, &file) == 0 && S_ISDIR(file.st_mode)) {
        errno = failure;
        return -1;
    }
    using Call = int (*)(int);
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, "fsync"))(fd);
}

extern "C" int fchown(int fd, uid_t owner, gid_t group) {
    if (const int failure = asked("FAIL_FCHOWN")) {
        errno = failure;
        return -1;
    }
    using Call = int (*)(int, uid_t, gid_t);
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, "fchown"))(fd, owner, group);
}

extern "C" int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    if (const int failure = asked("FAIL_FSETXATTR")) {
        errno = failure;
        return -1;
    }
    using Call = int (*)(int, const char*, const void*, size_t, int);
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, "fsetxattr"))(fd, name, value, size, flags);
}

extern "C" ssize_t flistxattr(int fd, char* names, size_t size) {
    if (const int failure = asked("FAIL_FLISTXATTR")) {
        errno = failure;
        return -1;
    }
    using Call = ssize_t (*)(int, char*, size_t);
    return reinterpret_cast<Call>(dlsym(RTLD_NEXT, "flistxattr"))(fd, names, size);
}
