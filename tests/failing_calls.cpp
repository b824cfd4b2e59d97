// Calls that fail on request, preloaded into a program under test: FAIL_FCHMOD=<errno> makes
// every fchmod fail, as on a file system without modes; FAIL_FOLDER_FSYNC=<errno> every fsync
// of a folder. Every other call is the system's.
#include <dlfcn.h>
#include <sys/stat.h>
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
