/*
 * Tests for CheckOwnFolder, which walks each component of a path, creates missing folders, and
 * returns kOwn, kOthersCanWrite or kFailed. They also cover IsOwnFile on an open descriptor. The
 * fixture builds own, sticky and open folders, a nested folder, a file and three links in a
 * TempDir owned by the effective user.
 */
#include "platform/file_trust.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace {

// Folders of the effective user only: these cases hold for any user.
class CheckOwnFolderTest : public ::testing::Test {
 protected:
  CheckOwnFolderTest() {
    Make("own", 0755);
    Make("sticky", 01777);
    Make("open", 0777);
    Make("own/inner", 0755);
    WriteFile(base_ + "own/file", "x");
    // The links are an absolute link to own, a relative link to own/inner, and a link pointing at
    // itself.
    symlink((base_ + "own").c_str(), (base_ + "link").c_str());
    symlink("own/inner", (base_ + "relative").c_str());
    symlink("loop", (base_ + "loop").c_str());
  }
  void Make(const std::string& name, mode_t mode) {
    // Creating with 0700 and then calling chmod sets the exact mode regardless of the umask.
    mkdir((base_ + name).c_str(), 0700);
    chmod((base_ + name).c_str(), mode);
  }
  FolderTrust Check(const std::string& relative) {
    int error = 0;
    return CheckOwnFolder(base_ + relative, &error);
  }

  TempDir dir_;
  std::string base_ = dir_.path();
};

TEST_F(CheckOwnFolderTest, WalksEveryComponentAndMakesWhatIsMissing) {
  struct Case {
    const char* path;
    FolderTrust trust;
  } cases[] = {
      {"own", FolderTrust::kOwn},
      {"own/inner/", FolderTrust::kOwn},
      {"own/new/deeper", FolderTrust::kOwn},  // made on the way
      {"sticky/made", FolderTrust::kOwn},     // ours, in a sticky folder
      {"sticky", FolderTrust::kOthersCanWrite},
      {"open", FolderTrust::kOthersCanWrite},
      {"open/sub", FolderTrust::kOthersCanWrite},
      {"link/inner", FolderTrust::kOwn},  // a link of our own is followed
      {"relative/../inner", FolderTrust::kOwn},
      {"own/inner/../../open/x", FolderTrust::kOthersCanWrite},
      {"own/file", FolderTrust::kFailed},
      {"own/file/x", FolderTrust::kFailed},
      {"loop", FolderTrust::kFailed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Check(c.path), c.trust) << c.path;
  struct stat info {};
  EXPECT_EQ(stat((base_ + "own/new/deeper").c_str(), &info), 0);
  // The folders made on the way get mode 0755.
  EXPECT_EQ(info.st_mode & 07777, 0755u);
  // Nothing may be created under a folder others can write.
  EXPECT_NE(stat((base_ + "open/sub").c_str(), &info), 0) << "made where others can write";
}

TEST_F(CheckOwnFolderTest, TakesARelativePathFromTheWorkingFolder) {
  // The working folder is saved so it can be restored for later tests.
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof(old)), nullptr);
  ASSERT_EQ(chdir((base_ + "own").c_str()), 0);
  int error = 0;
  EXPECT_EQ(CheckOwnFolder("inner", &error), FolderTrust::kOwn);
  EXPECT_EQ(CheckOwnFolder("../open", &error), FolderTrust::kOthersCanWrite);
  ASSERT_EQ(chdir(old), 0);
}

TEST(IsOwnFile, WantsARegularFileNobodyElseCanWrite) {
  TempDir dir;
  std::string path = dir.path() + "f";
  WriteFile(path, "x");
  // Modes with group or other write permission, 0664 and 0646, fail the 022 test.
  for (mode_t mode : {0600, 0644, 0664, 0646}) {
    chmod(path.c_str(), mode);
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_EQ(IsOwnFile(fd), (mode & 022) == 0) << mode;
    close(fd);
  }
  // A folder descriptor is not a regular file.
  int folder = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  EXPECT_FALSE(IsOwnFile(folder));
  close(folder);
  // As root, a file handed to uid 65534 is no longer the caller's own.
  if (geteuid() == 0) {
    chmod(path.c_str(), 0644);
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    int fd = open(path.c_str(), O_RDONLY);
    EXPECT_FALSE(IsOwnFile(fd));
    close(fd);
  }
}

}  // namespace
