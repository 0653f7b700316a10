/*
 * Tests the file helpers on real temporary files, with each result an errno value and 0 for
 * success. ReadWholeFile and ReadPlainFile fill a string. AppendToFile adds to a log without
 * following symbolic links. ReplaceFile puts a whole new file with an exact mode in place of a
 * name. OpensWithoutLink tells whether a path opens without passing through a link and without
 * blocking.
 */
#include "foundation/file_util.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/temp_dir.h"

namespace {

// Counts the entries in a folder, so a test can show that no temporary file was left behind.
size_t EntriesIn(const std::string& folder) {
  size_t n = 0;
  for (auto it = std::filesystem::directory_iterator(folder);
       it != std::filesystem::directory_iterator(); ++it)
    ++n;
  return n;
}

TEST(FileUtil, ReadsAWholeFileUpToALimit) {
  TempDir dir;
  std::string big(200000, 'x');
  // The last byte differs, so a read that stops one byte short is caught.
  big[199999] = 'y';
  WriteFile(dir.path() + "big", big);
  std::string data = "stale";
  // The stale contents must be replaced, not appended to.
  EXPECT_EQ(ReadWholeFile(dir.path() + "big", &data), 0);
  EXPECT_EQ(data, big);
  // A limit of 70000 cuts the data to its first 70000 bytes and still reports success, unlike
  // ReadPlainFile.
  EXPECT_EQ(ReadWholeFile(dir.path() + "big", &data, 70000), 0);
  EXPECT_EQ(data, big.substr(0, 70000));
  // A file whose size the system does not know in advance.
  EXPECT_EQ(ReadWholeFile("/proc/self/status", &data), 0);
  EXPECT_NE(data.find("Pid:"), std::string::npos);

  EXPECT_EQ(ReadWholeFile(dir.path() + "missing", &data), ENOENT);
  // On failure, the output string is cleared.
  EXPECT_EQ(data, "");
  EXPECT_EQ(ReadWholeFile(dir.path(), &data), EISDIR);
}

TEST(FileUtil, ReadPlainFileTakesWholeRegularFilesOnly) {
  TempDir dir;
  WriteFile(dir.path() + "file", "0123456789");
  ASSERT_EQ(symlink((dir.path() + "file").c_str(), (dir.path() + "link").c_str()), 0);
  ASSERT_EQ(mkfifo((dir.path() + "fifo").c_str(), 0600), 0);
  // ReadPlainFile refuses a file longer than its limit with EFBIG instead of cutting it, while a
  // file of exactly the limit is read. It refuses a link with ELOOP, and a FIFO or a folder with
  // EINVAL. Every failure leaves the output empty.
  struct Case {
    std::string name;
    size_t limit;
    int error;
    std::string data;
  } cases[] = {
      {"file", 10, 0, "0123456789"}, {"file", 9, EFBIG, ""},     // never a cut-off part
      {"link", 100, ELOOP, ""},      {"fifo", 100, EINVAL, ""},  // and no wait for a writer
      {"", 100, EINVAL, ""},                                     // the folder itself
      {"missing", 100, ENOENT, ""},
  };
  for (const Case& c : cases) {
    std::string data = "stale";
    EXPECT_EQ(ReadPlainFile(dir.path() + c.name, &data, c.limit), c.error) << c.name;
    EXPECT_EQ(data, c.data) << c.name;
  }
}

TEST(FileUtil, AppendNeverWritesThroughALink) {
  TempDir dir;
  std::string log = dir.path() + "a.log";
  EXPECT_EQ(AppendToFile(log, "one\n", 0600), 0);
  EXPECT_EQ(AppendToFile(log, "two\n", 0644), 0);
  EXPECT_EQ(ReadFile(log), "one\ntwo\n");
  struct stat st;
  ASSERT_EQ(stat(log.c_str(), &st), 0);
  // The second append asked for 0644, but the file keeps the mode it was given when first created.
  EXPECT_EQ(st.st_mode & 0777, 0600u);  // the mode of the first creation

  WriteFile(dir.path() + "victim", "precious");
  ASSERT_EQ(symlink((dir.path() + "victim").c_str(), (dir.path() + "link").c_str()), 0);
  // Appending through a link fails with ELOOP, and the target keeps its contents.
  EXPECT_EQ(AppendToFile(dir.path() + "link", "planted", 0600), ELOOP);
  EXPECT_EQ(ReadFile(dir.path() + "victim"), "precious");
}

TEST(FileUtil, ReplaceSwapsTheWholeFileWithExactlyTheMode) {
  TempDir dir;
  std::string path = dir.path() + "state.xml";
  // The old file is longer than the new contents, so a replace that wrote in place would leave
  // trailing bytes behind.
  WriteFile(path, std::string(1000, 'o'));
  EXPECT_EQ(ReplaceFile(path, "new", 0640), 0);
  EXPECT_EQ(ReadFile(path), "new");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask includes the setuid, setgid and sticky bits, so the mode must match exactly, not just
  // its permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(EntriesIn(dir.path()), 1u);  // nothing left beside it

  // A reader that holds the old file keeps reading the old contents.
  int old_fd = open(path.c_str(), O_RDONLY);
  ASSERT_GE(old_fd, 0);
  EXPECT_EQ(ReplaceFile(path, "newer", 0644), 0);
  char buffer[8] = {};
  // The old descriptor still reads the three bytes of the earlier file. This shows a new file took
  // the name, rather than the old file being rewritten.
  EXPECT_EQ(read(old_fd, buffer, sizeof buffer), 3);
  EXPECT_STREQ(buffer, "new");
  close(old_fd);
  EXPECT_EQ(ReadFile(path), "newer");
}

TEST(FileUtil, ReplaceRefusesLinksAndFoldersAndLeavesNothingBehind) {
  TempDir dir;
  WriteFile(dir.path() + "target", "keep");
  ASSERT_EQ(symlink((dir.path() + "target").c_str(), (dir.path() + "link").c_str()), 0);
  // A name that is a link is refused with ELOOP, and the link's target is untouched.
  EXPECT_EQ(ReplaceFile(dir.path() + "link", "x", 0644), ELOOP);
  EXPECT_EQ(ReadFile(dir.path() + "target"), "keep");
  ASSERT_EQ(mkdir((dir.path() + "sub").c_str(), 0700), 0);
  EXPECT_EQ(ReplaceFile(dir.path() + "sub", "x", 0644), EISDIR);
  // A missing parent folder gives ENOENT.
  EXPECT_EQ(ReplaceFile(dir.path() + "no/such", "x", 0644), ENOENT);
  // Only target, link and sub remain, so none of the failed calls left a temporary file.
  EXPECT_EQ(EntriesIn(dir.path()), 3u);
  EXPECT_EQ(EntriesIn(dir.path() + "sub"), 0u);
}

TEST(FileUtil, OpensWithoutLinkNeitherFollowsNorBlocks) {
  TempDir dir;
  WriteFile(dir.path() + "file", "");
  ASSERT_EQ(symlink((dir.path() + "file").c_str(), (dir.path() + "link").c_str()), 0);
  ASSERT_EQ(mkfifo((dir.path() + "fifo").c_str(), 0600), 0);
  // Only the plain file and the FIFO open; the link and the missing path do not.
  EXPECT_TRUE(OpensWithoutLink(dir.path() + "file"));
  EXPECT_FALSE(OpensWithoutLink(dir.path() + "link"));
  EXPECT_FALSE(OpensWithoutLink(dir.path() + "missing"));
  // No writer will ever come: a blocking open would hang here.
  EXPECT_TRUE(OpensWithoutLink(dir.path() + "fifo"));
}

}  // namespace
