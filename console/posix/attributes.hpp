// A file's flags and extended attributes (its access list among them), read and given to
// another file.
#pragma once

#include <linux/fs.h>

namespace console::platform::posix {

// The file flags (chattr) that a file's owner may give it and lsattr shows; the others are
// the file system's own (extents, inline data, encryption, verity, ...).
constexpr unsigned kOwnersFlags = FS_SECRM_FL | FS_UNRM_FL | FS_COMPR_FL | FS_SYNC_FL |
                                  FS_NODUMP_FL | FS_NOATIME_FL | FS_NOCOMP_FL | FS_JOURNAL_DATA_FL |
                                  FS_NOTAIL_FL | FS_DIRSYNC_FL | FS_TOPDIR_FL | FS_NOCOW_FL |
                                  FS_PROJINHERIT_FL;

// A file's flags; 0 where its file system has none.
bool flags_of(int fd, unsigned& flags);

// Gives `to` what the file system keeps of `from` beyond its mode and flags: its project id
// (what project quotas count) and its extent-size hint (xfs). True where there is nothing of it
// to give; false with errno set where it can't be given.
bool carry_file_system_attributes(int from, int to);

// Gives `to` every extended attribute of `from`, with its value, and no other: the access
// list, the user's attributes, a security label or capabilities. An attribute that already has
// its value is left as it is; false, with errno set, where one can't be given or taken away.
bool give_attributes(int from, int to);

}  // namespace console::platform::posix
