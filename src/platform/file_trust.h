// Whether files and folders could be changed by a user other than root and
// the effective user. Checked on open descriptors, never through a link that
// such a user could have planted.
#ifndef QEL_PLATFORM_FILE_TRUST_H_
#define QEL_PLATFORM_FILE_TRUST_H_

#include <sys/stat.h>

#include <string>

// True when `info` belongs to the effective user (or, with `rootToo`, to
// root) and neither group nor others can write it.
bool IsClosedToOthers(const struct stat& info, bool rootToo);

// True when the open `fd` is a regular file of root or the effective user
// that neither group nor others can write.
bool IsOwnFile(int fd);

enum class FolderTrust {
  kOwn,             // nobody else can change the folder or the way to it
  kForeignLink,     // a symbolic link of another user on the way
  kForeignFolder,   // a folder of another user on the way
  kOthersCanWrite,  // the folder, or one on the way without the sticky bit
  kFailed,          // not a folder, or it could not be opened or made
};

// Walks `path` (relative to the working folder when not absolute) from "/"
// one component at a time through descriptors opened without following
// links, and makes missing folders (mode 0755) on the way. Every folder on
// the way must belong to root or the effective user, and others may write
// to one only when its sticky bit keeps them from replacing what is not
// theirs; the folder itself nobody else may write at all. A symbolic link on
// the way is followed only when it belongs to root or the effective user.
// `*error` gets the system error when the result is kFailed.
FolderTrust CheckOwnFolder(const std::string& path, int* error);

// A few words on a result, for the log.
const char* FolderTrustText(FolderTrust trust);

#endif  // QEL_PLATFORM_FILE_TRUST_H_
