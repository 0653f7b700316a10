/*
 * Tests the path-text helpers. A path splits into its folder with a trailing slash, its stem, and
 * its extension taken at the last dot of the name. WithTrailingSlash adds at most one slash.
 * NormalizeFolder resolves dot segments in the text alone.
 */
#include "foundation/path.h"

#include <gtest/gtest.h>

namespace {

TEST(Path, SplitsNames) {
  struct Case {
    const char* path;
    const char* folder;
    const char* stem;
    const char* ext;
  } cases[] = {
      {"/tmp/Halvern/QEL/hvQEL.log", "/tmp/Halvern/QEL/", "hvQEL", ".log"},
      {"hvQEL.log", "", "hvQEL", ".log"},
      {"/a/b.c/name", "/a/b.c/", "name", ""},
      {"/a/archive.tar.gz", "/a/", "archive.tar", ".gz"},
      {"/a/", "/a/", "", ""},
      {"", "", "", ""},
  };
  // A dot in a folder name never makes an extension, and archive.tar.gz splits only at its last
  // dot.
  for (const Case& c : cases) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
    EXPECT_EQ(FileStem(c.path), c.stem) << c.path;
    EXPECT_EQ(FileExtension(c.path), c.ext) << c.path;
  }
}

TEST(Path, TrailingSlashAddedOnce) {
  EXPECT_EQ(WithTrailingSlash("/a"), "/a/");
  EXPECT_EQ(WithTrailingSlash("/a/"), "/a/");
  // An empty path stays empty instead of becoming the root.
  EXPECT_EQ(WithTrailingSlash(""), "");
}

TEST(Path, NormalizeFolderResolvesDotsInTheTextOnly) {
  struct Case {
    const char* path;
    const char* folder;
  } cases[] = {
      {"/a/./b/../c", "/a/c/"},
      {"/a//b/", "/a/b/"},
      {"/../..", "/"},
      {"/a/b/..", "/a/"},
      {"a/b", ""},
      {"", ""},
      {"/", "/"},
  };
  // Only absolute paths normalize, and a relative path gives an empty string. The .. segments
  // never climb above the root, and each non-empty result ends in a slash.
  for (const Case& c : cases)
    EXPECT_EQ(NormalizeFolder(c.path), c.folder) << c.path;
}

}  // namespace
