// The file system's tree: what a path names, folder listings, folders made,
// and who may write a folder.
#ifndef QEL_PLATFORM_FILE_SYSTEM_H_
#define QEL_PLATFORM_FILE_SYSTEM_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_util.h"

// Every entry of `folder` as folder + name, sorted by name. Sub-folders are
// listed with a trailing "/" when `include_folders` is set; `recursive`
// descends into them. Symbolic links are listed as files and never followed.
std::vector<std::string> ListFiles(const std::string& folder, bool recursive, bool include_folders);

// The regular files of `folder` (not recursive), sorted by name. Links,
// folders and every other kind of entry are left out.
std::vector<PlainFile> ListPlainFiles(const std::string& folder);

// True when `path` names a folder, or a regular file (links followed).
bool IsFolder(const std::string& path);
bool IsRegularFile(const std::string& path);

// The absolute path with every link resolved; false when `path` does not
// exist.
bool ResolvePath(const std::string& path, std::string* resolved);

// Creates every missing folder along `path` with `mode`. False as soon as a
// creation fails or a component exists but is not a folder.
bool CreateFolderChain(const std::string& path, unsigned mode = 0755);

// True when `path` is a real folder (not a link) owned by the effective user
// that neither group nor others can write.
bool IsPrivateFolder(const std::string& path);
// The same for a folder owned by the effective user or by root.
bool IsWriteProtectedFolder(const std::string& path);

// Creates `relative` (components separated by "/") under `base` with mode
// 0700, accepting an existing component only when IsPrivateFolder holds.
// Returns the full folder path with a trailing "/", or empty on failure.
std::string CreatePrivateFolder(const std::string& base, std::string_view relative);

// Whether a file can be made in `folder`: creates a file of a unique name
// ("qel.tmp." + six characters) there and deletes it again. False with
// `error` (errno) when that fails.
bool CanCreateFileIn(const std::string& folder, int* error);

// True when `path` itself (a link is not followed) is a regular file;
// `size` (may be null) gets its size.
bool PlainFileSize(const std::string& path, int64_t* size);

#endif  // QEL_PLATFORM_FILE_SYSTEM_H_
