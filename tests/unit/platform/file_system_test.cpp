/*
 * Tests for folder helpers: the temp folder from TMPDIR, sorted listings with optional folders and
 * recursion, regular-file listing with nanosecond times, folder-chain creation, and a private temp
 * folder. The private temp folder falls back to the user's home whenever the shared one is not
 * private. Each GetPrivateTempFolder case runs with QEL_SYSROOT and TMPDIR pointing into a fresh
 * TempDir, and the effective user's home is created first.
 */
#include "platform/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/known_folders.h"
#include "platform/users.h"
#include "support/temp_dir.h"

namespace {

TEST(KnownFolders, TempFolderEndsWithSlash) {
  // Nested ScopedEnv objects each override the previous one. An absolute TMPDIR gets a slash
  // appended, while a relative or unset one falls back to /tmp/.
  ScopedEnv tmp("TMPDIR", "/var/tmp");
  EXPECT_EQ(GetTempFolder(), "/var/tmp/");
  ScopedEnv relative("TMPDIR", "relative/dir");
  EXPECT_EQ(GetTempFolder(), "/tmp/");
  ScopedEnv unset("TMPDIR", nullptr);
  EXPECT_EQ(GetTempFolder(), "/tmp/");
}

TEST(FileSystem, ListFilesSortedWithOptionalFoldersAndRecursion) {
  TempDir dir;
  WriteFile(dir.path() + "b.txt", "b");
  WriteFile(dir.path() + "a.txt", "a");
  ASSERT_TRUE(CreateFolderChain(dir.path() + "sub/deeper"));
  WriteFile(dir.path() + "sub/c.txt", "c");
  std::string d = dir.path();
  // Names come back sorted. Folders appear with a trailing slash only when the second flag is set,
  // and the first flag adds the contents of subfolders.
  EXPECT_EQ(ListFiles(d, false, false), (std::vector<std::string>{d + "a.txt", d + "b.txt"}));
  EXPECT_EQ(ListFiles(d, false, true),
            (std::vector<std::string>{d + "a.txt", d + "b.txt", d + "sub/"}));
  EXPECT_EQ(ListFiles(d, true, true),
            (std::vector<std::string>{d + "a.txt", d + "b.txt", d + "sub/", d + "sub/c.txt",
                                      d + "sub/deeper/"}));
  EXPECT_TRUE(ListFiles(d + "missing", true, true).empty());
}

TEST(FileSystem, ListPlainFilesGivesRegularFilesWithNanosecondTimes) {
  TempDir dir;
  const std::string d = dir.path();
  WriteFile(d + "b", "");
  WriteFile(d + "a", "");
  // Setting the time to an exact nanosecond checks that modified_ns is seconds × 1e9 +
  // nanoseconds, which gives 1700000000123456789.
  struct timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, (d + "a").c_str(), times, 0), 0);
  ASSERT_EQ(symlink((d + "a").c_str(), (d + "link").c_str()), 0);
  ASSERT_EQ(mkfifo((d + "fifo").c_str(), 0600), 0);
  ASSERT_EQ(mkdir((d + "sub").c_str(), 0700), 0);
  // The link, the FIFO and the subfolder are left out, leaving a and b in sorted order.
  std::vector<PlainFile> files = ListPlainFiles(d);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].path, d + "a");
  EXPECT_EQ(files[0].modified_ns, 1700000000123456789);
  EXPECT_EQ(files[1].path, d + "b");
  EXPECT_TRUE(ListPlainFiles(d + "missing").empty());
}

TEST(FileSystem, CreateFolderChain) {
  TempDir dir;
  std::string deep = dir.path() + "x/y/z";
  EXPECT_TRUE(CreateFolderChain(deep));
  EXPECT_TRUE(CreateFolderChain(deep + "/"));  // existing: nothing changes
  struct stat st;
  ASSERT_EQ(stat(deep.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  WriteFile(dir.path() + "file", "");
  // The chain fails when one of its components is a regular file.
  EXPECT_FALSE(CreateFolderChain(dir.path() + "file/inner"));
}

// Every way the shared temporary folder can be unsafe sends the program's
// files to the user's own folder instead.
TEST(KnownFolders, PrivateTempFolderRefusesFoldersOthersControl) {
  struct Case {
    const char* name;
    void (*prepare)(const std::string& tmp);
    bool under_tmp;
  } cases[] = {
      {"fresh", [](const std::string&) {}, true},
      {"existing private", [](const std::string& t) { mkdir((t + "Halvern").c_str(), 0700); },
       true},
      {"writable by others",
       [](const std::string& t) {
         mkdir((t + "Halvern").c_str(), 0700);
         chmod((t + "Halvern").c_str(), 0777);
       },
       false},
      {"planted link",
       [](const std::string& t) {
         mkdir((t + "elsewhere").c_str(), 0700);
         symlink((t + "elsewhere").c_str(), (t + "Halvern").c_str());
       },
       false},
      {"a file in the way", [](const std::string& t) { WriteFile(t + "Halvern", ""); }, false},
      {"owned by another user",
       [](const std::string& t) {
         mkdir((t + "Halvern").c_str(), 0700);
         // Only root can give a folder away; as anyone else the folder
         // stays ours and this case proves nothing.
         if (geteuid() == 0) {
           EXPECT_EQ(chown((t + "Halvern").c_str(), 65534, 65534), 0);
         }
       },
       geteuid() != 0},
  };
  for (const Case& c : cases) {
    TempDir root;
    std::string tmp = root.path() + "tmp/";
    ASSERT_TRUE(CreateFolderChain(tmp));
    ScopedEnv sysroot("QEL_SYSROOT", root.path().c_str());
    ScopedEnv tmpdir("TMPDIR", tmp.c_str());
    // The home must exist with mode 0700 before prepare runs, so the fallback has somewhere to go.
    ASSERT_TRUE(CreateFolderChain(EffectiveUserHome(), 0700));
    c.prepare(tmp);
    std::string folder = GetPrivateTempFolder();
    ASSERT_FALSE(folder.empty()) << c.name;
    // The result must start with tmp or the root path, contain /Halvern/QEL/, and pass
    // IsPrivateFolder.
    EXPECT_EQ(folder.rfind(c.under_tmp ? tmp : root.path(), 0), 0u) << c.name << ": " << folder;
    EXPECT_NE(folder.find("/Halvern/QEL/"), std::string::npos) << folder;
    EXPECT_TRUE(IsPrivateFolder(folder)) << c.name;
    if (!c.under_tmp) {
      // A fallback must not sit anywhere inside tmp.
      EXPECT_EQ(folder.find(tmp), std::string::npos) << c.name;
    }
  }
}

TEST(FileSystem, CreatePrivateFolderRejectsDotComponents) {
  TempDir dir;
  // A .. component yields an empty result. A nested relative path is created and returned with a
  // trailing slash, and a missing base yields an empty result.
  EXPECT_EQ(CreatePrivateFolder(dir.path(), "a/../b"), "");
  EXPECT_EQ(CreatePrivateFolder(dir.path(), "a/b"), dir.path() + "a/b/");
  EXPECT_EQ(CreatePrivateFolder(dir.path() + "missing", "a"), "");
}

}  // namespace
