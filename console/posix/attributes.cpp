// The flags and extended attributes of a file, through ioctl and the xattr calls.
#include "posix/attributes.hpp"

#include <sys/ioctl.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstring>

#include "core/memory.hpp"

namespace console::platform::posix {
namespace {

// A list of extended attributes' names, each ending in a NUL.
struct Names {
    Block<char> text;
    std::size_t size = 0;
    // Calls `take` with each name until it says false; false then.
    template <class Take>
    bool all(Take take) const {
        // Steps from one name to the next by its length and its NUL: "user.a" and "user.b" fill 14
        // bytes, so `at` goes 0, 7, 14 and stops. With size 0 the text is never looked at, so it
        // may be null.
        for (std::size_t at = 0; at < size; at += std::strlen(text.get() + at) + 1) {
            if (!take(text.get() + at)) {
                return false;
            }
        }
        return true;
    }
    bool holds(const char* name) const {
        // The test says false on a match, so `all` stops at the first equal name and its false
        // means found.
        return !all([name](const char* held) { return std::strcmp(held, name) != 0; });
    }
};

// False where the file system has extended attributes but won't list them, or memory is short.
bool names_of(int fd, Names& names) {
    for (;;) {
        // With no buffer the call only tells the size. The list may grow before the second call
        // reads it, hence the loop.
        const ssize_t size = flistxattr(fd, nullptr, 0);
        // A file system without extended attributes (ENOTSUP) counts as an empty list, so there is
        // nothing to copy or remove.
        if (size <= 0) {
            names.size = 0;
            return size == 0 || errno == ENOTSUP;
        }
        names.text = allocate<char>(static_cast<std::size_t>(size));
        if (!names.text) {
            errno = ENOMEM;
            return false;
        }
        const ssize_t got = flistxattr(fd, names.text.get(), static_cast<std::size_t>(size));
        if (got >= 0) {
            names.size = static_cast<std::size_t>(got);
            return true;
        }
        if (errno != ERANGE) {  // ERANGE: one was added meanwhile
            return false;
        }
    }
}

// An attribute's value; false where it can't be read.
bool value_of(int fd, const char* name, Block<char>& value, std::size_t& size) {
    for (;;) {
        const ssize_t wanted = fgetxattr(fd, name, nullptr, 0);
        if (wanted < 0) {
            return false;
        }
        value = allocate<char>(static_cast<std::size_t>(wanted) + 1);
        if (!value) {
            errno = ENOMEM;
            return false;
        }
        const ssize_t got = fgetxattr(fd, name, value.get(), static_cast<std::size_t>(wanted));
        if (got >= 0) {
            size = static_cast<std::size_t>(got);
            return true;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
}

}  // namespace

bool flags_of(int fd, unsigned& flags) {
    int value = 0;
    if (ioctl(fd, FS_IOC_GETFLAGS, &value) == 0) {
        flags = static_cast<unsigned>(value);
        return true;
    }
    // These errors mean that there are no flags to ask for, which is a success with 0. Any other
    // error gives false, also with 0 in `flags`.
    flags = 0;
    return errno == ENOTTY || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS ||
           errno == EINVAL;
}

bool carry_file_system_attributes(int from, int to) {
    fsxattr earlier{};
    fsxattr made{};
    if (ioctl(from, FS_IOC_FSGETXATTR, &earlier) != 0) {
        return errno == ENOTTY || errno == ENOTSUP || errno == EOPNOTSUPP || errno == ENOSYS ||
               errno == EINVAL;
    }
    // No error is excused here: `from` has these attributes, so a `to` that can't even tell its
    // own can't be given them.
    if (ioctl(to, FS_IOC_FSGETXATTR, &made) != 0) {
        return false;
    }
    constexpr unsigned kCarried = FS_XFLAG_EXTSIZE | FS_XFLAG_PROJINHERIT;
    // Where all three already agree, nothing is set, so a file system that would refuse the
    // request isn't asked.
    if (made.fsx_projid == earlier.fsx_projid && made.fsx_extsize == earlier.fsx_extsize &&
        (made.fsx_xflags & kCarried) == (earlier.fsx_xflags & kCarried)) {
        return true;
    }
    made.fsx_projid = earlier.fsx_projid;
    made.fsx_extsize = earlier.fsx_extsize;
    // Only the two carried bits come from the earlier file; the new file's other bits go back as
    // they were read.
    made.fsx_xflags = (made.fsx_xflags & ~kCarried) | (earlier.fsx_xflags & kCarried);
    return ioctl(to, FS_IOC_FSSETXATTR, &made) == 0;
}

bool give_attributes(int from, int to) {
    Names earlier;
    Names own;
    // Both lists are read before anything changes, so `own` holds just what `to` had at the start.
    if (!names_of(from, earlier) || !names_of(to, own)) {
        return false;
    }
    const bool given = earlier.all([from, to](const char* name) {
        Block<char> value;
        std::size_t size = 0;
        if (!value_of(from, name, value, size)) {
            return false;
        }
        Block<char> present;
        std::size_t present_size = 0;
        // An equal value is not written again, since setting some attributes takes privileges the
        // program may lack. Where `to` lacks the attribute, value_of fails and fsetxattr creates
        // it.
        return (value_of(to, name, present, present_size) && present_size == size &&
                std::memcmp(present.get(), value.get(), size) == 0) ||
               fsetxattr(to, name, value.get(), size, 0) == 0;
    });
    // Removal starts only once every attribute was given. ENODATA means that the attribute is
    // already gone, which is what was wanted.
    return given && own.all([&earlier, to](const char* name) {
        return earlier.holds(name) || fremovexattr(to, name) == 0 || errno == ENODATA;
    });
}

}  // namespace console::platform::posix
