// Path text. Paths are POSIX paths; a folder path ends with "/". What the
// file system holds under a path is the platform layer's (file_system.h).
#ifndef QEL_FOUNDATION_PATH_H_
#define QEL_FOUNDATION_PATH_H_

#include <string>
#include <string_view>

// The text up to and including the last "/"; empty when there is none.
std::string FolderOf(std::string_view path);
// The text after the last "/" (all of it when there is none).
std::string_view FileNameOf(std::string_view path);
// The text after the last "/", cut before its last ".".
std::string FileStem(std::string_view path);
// The text from the last "." of the file name to the end, dot included;
// empty when the name has no dot.
std::string FileExtension(std::string_view path);
// `path` with a trailing "/" added when missing; the empty path stays empty.
std::string WithTrailingSlash(std::string path);
// `path` without its trailing "/"s; "/" itself stays.
std::string WithoutTrailingSlash(std::string path);
// An absolute folder with "." and ".." resolved in the text (links are not
// looked at), ending in "/": "/a/./b/../c" gives "/a/c/". Relative paths
// give "".
std::string NormalizeFolder(const std::string& path);

#endif  // QEL_FOUNDATION_PATH_H_
