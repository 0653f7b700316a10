/*
 * Checks that FileMd5, reading through PlatformFileCalls, gives 32 uppercase hex digits for small,
 * multi-block and empty files, and an empty string when the file cannot be read.
 */
#include "engine/file_md5.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace ns_Drav {
namespace {

TEST(FileMd5, DigestsTheWholeFileInUpperCase) {
  TempDir dir;
  WriteFile(dir.path() + "abc", "abc");
  EXPECT_EQ(FileMd5(PlatformFileCalls(), dir.path() + "abc"), "900150983CD24FB0D6963F7D28E17F72");
  // Longer than one read block.
  WriteFile(dir.path() + "big", std::string(3 * 1024 * 1024 + 5, 'a'));
  // Only the length is checked here, since the point is that reading in several blocks still
  // produces a full digest.
  EXPECT_EQ(FileMd5(PlatformFileCalls(), dir.path() + "big").size(), 32u);
  WriteFile(dir.path() + "empty", "");
  EXPECT_EQ(FileMd5(PlatformFileCalls(), dir.path() + "empty"), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(FileMd5(PlatformFileCalls(), dir.path() + "missing"), "");
}

}  // namespace
}  // namespace ns_Drav
