// The MD5 digest of a package file.
#ifndef QEL_ENGINE_FILE_MD5_H_
#define QEL_ENGINE_FILE_MD5_H_

#include <string>

#include "engine/file_calls.h"

namespace ns_Drav {

// The MD5 of the whole file as 32 upper-case hex digits, read streaming;
// empty when the file can't be opened or read.
std::string FileMd5(IFileCalls& files, const std::string& path);

}  // namespace ns_Drav

#endif  // QEL_ENGINE_FILE_MD5_H_
