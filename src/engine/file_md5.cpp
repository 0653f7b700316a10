#include "engine/file_md5.h"

#include "platform/file_io.h"

namespace ns_Drav {

std::string FileMd5(IFileCalls& files, const std::string& path) {
  int error = 0;
  int fd = files.Open(path, FileOpen::kExistingRead, &error);
  if (fd < 0)
    return std::string();
  std::string digest = Md5OfDescriptor(fd);
  files.Close(fd);
  return digest;
}

}  // namespace ns_Drav
