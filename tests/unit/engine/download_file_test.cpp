/*
 * Tests CreateTempFile and DownloadFile in a TempDir, through the platform's file calls or
 * FaultyFiles, which fails a chosen call with a chosen error. CreateTempFile creates missing
 * folders, replaces an old file or a planted link, and reserves the full size on the volume.
 * DownloadFile must be opened with OpenForWrite before WriteAt; it then takes range writes from
 * many threads at once. A write flagged as a record also cuts the file at the record's end.
 * FlushAndClose reports a failed sync or close and returns false when the file is already closed.
 */
#include "engine/download_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "support/faulty_files.h"
#include "support/temp_dir.h"

namespace ns_Drav {
namespace {

TEST(CreateTempFile, ReservesThePackageSizeInMissingFolders) {
  TempDir dir;
  // None of a/b/c exists under the temp dir, so CreateTempFile has to make all three folders.
  std::string path = dir.path() + "a/b/c/pkg.exe.~P2S";
  int error = -1;
  ASSERT_EQ(CreateTempFile(PlatformFileCalls(), path, 3 * 1024 * 1024 + 1, false, &error),
            kTempFileCreated);
  EXPECT_EQ(error, 0);
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 3 * 1024 * 1024 + 1);
  // Reserved on the volume, not a sparse file.
  EXPECT_GE(info.st_blocks * 512, info.st_size);
}

TEST(CreateTempFile, ReplacesAnOldFileAndRefusesAnEmptyPath) {
  TempDir dir;
  std::string path = dir.path() + "pkg.exe.~P2S";
  WriteFile(path, std::string(5000, 'x'));
  int error = 0;
  ASSERT_EQ(CreateTempFile(PlatformFileCalls(), path, 10, false, &error), kTempFileCreated);
  // The 5000 bytes of old content are gone; the file is exactly 10 zero bytes.
  EXPECT_EQ(ReadFile(path), std::string(10, '\0'));
  EXPECT_EQ(CreateTempFile(PlatformFileCalls(), "", 10, false, &error), kTempFileEmptyPath);
}

TEST(CreateTempFile, NeverFollowsALinkPlantedAtItsPath) {
  TempDir dir;
  std::string victim = dir.path() + "victim";
  WriteFile(victim, "keep");
  std::string path = dir.path() + "pkg.exe.~P2S";
  // A symlink sits at the temp path and points at victim. Creating the file must replace the link,
  // not write through it, so victim still reads "keep".
  ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0);
  int error = 0;
  ASSERT_EQ(CreateTempFile(PlatformFileCalls(), path, 10, false, &error), kTempFileCreated);
  EXPECT_EQ(ReadFile(victim), "keep");
}

TEST(DownloadFile, WritesRangesSideBySideAndCutsAfterARecord) {
  TempDir dir;
  std::string path = dir.path() + "pkg";
  int error = 0;
  ASSERT_EQ(CreateTempFile(PlatformFileCalls(), path, 8 * 4096, false, &error), kTempFileCreated);
  DownloadFile file;
  // WriteAt fails while no file is open.
  EXPECT_FALSE(file.WriteAt(0, 1, "x", false));  // nothing open yet
  ASSERT_TRUE(file.OpenForWrite(path));
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    // Eight threads each write one 4096-byte block of their own letter at offset i*4096, side by
    // side in the same file.
    writers.emplace_back([&file, i] {
      std::string block(4096, static_cast<char>('a' + i));
      EXPECT_TRUE(file.WriteAt(i * 4096, 4096, block.data(), false));
    });
  }
  for (auto& writer : writers)
    writer.join();
  ASSERT_TRUE(file.WriteAt(8 * 4096, 3, "rec", true));
  // The file is cut at the end of each record: 3 bytes and then 2 bytes at the same offset leave
  // it 8*4096+2 long, ending in "RE".
  ASSERT_TRUE(file.WriteAt(8 * 4096, 2, "RE", true));  // a shorter record ends the file sooner
  EXPECT_TRUE(file.FlushAndClose());
  // A second FlushAndClose finds nothing open and returns false.
  EXPECT_FALSE(file.FlushAndClose());
  std::string content = ReadFile(path);
  ASSERT_EQ(content.size(), 8 * 4096 + 2u);
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(content[i * 4096 + 17], 'a' + i);
  EXPECT_EQ(content.substr(8 * 4096), "RE");
  EXPECT_EQ(GetLocalFileSize(path), 8 * 4096 + 2);
  EXPECT_EQ(GetLocalFileSize(dir.path() + "missing"), 0);
}

TEST(DownloadFile, ARecordIsWrittenWhileRangesKeepWriting) {
  TempDir dir;
  std::string path = dir.path() + "pkg";
  int error = 0;
  ASSERT_EQ(CreateTempFile(PlatformFileCalls(), path, 64 * 4096, false, &error), kTempFileCreated);
  DownloadFile file;
  ASSERT_TRUE(file.OpenForWrite(path));
  std::atomic<bool> recorded{false};
  std::atomic<bool> starved{false};
  // Counts writers past their first write. The main thread waits for all eight, so the record is
  // written while every writer is busy.
  std::atomic<int> writing{0};
  std::vector<std::thread> writers;
  for (int i = 0; i < 8; ++i) {
    writers.emplace_back([&, i] {
      std::string block(4096, static_cast<char>('a' + i));
      // A stream of range writes with no gap, as at full speed, until the
      // record is in; the bound only ends a starved record's test.
      auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      for (int n = 0; !recorded; ++n) {
        // Writer i cycles through blocks i*8 to i*8+7, so the 64 blocks are split among the 8
        // threads with no overlap.
        file.WriteAt((i * 8 + n % 8) * 4096, 4096, block.data(), false);
        if (n == 0)
          ++writing;
        if (std::chrono::steady_clock::now() > give_up) {
          starved = true;
          break;
        }
      }
    });
  }
  while (writing < 8)
    std::this_thread::yield();
  // The record lies past the 64 blocks. Were records held back until range writes stopped, this
  // call would only return after give_up and starved would be set.
  EXPECT_TRUE(file.WriteAt(64 * 4096, 3, "rec", true));
  recorded = true;
  for (auto& writer : writers)
    writer.join();
  EXPECT_FALSE(starved) << "the record waited until the range writes ran out";
  EXPECT_TRUE(file.FlushAndClose());
  EXPECT_EQ(ReadFile(path).substr(64 * 4096), "rec");
}

TEST(DownloadFile, ARecordWhoseCutFailsIsNotWrittenOverTheOldOne) {
  TempDir dir;
  std::string path = dir.path() + "pkg";
  int error = 0;
  ASSERT_EQ(CreateTempFile(PlatformFileCalls(), path, 100, false, &error), kTempFileCreated);
  FaultyFiles files;
  // Only the second truncate fails; the first record uses the first truncate.
  files.FailNth(kTruncateCall, 2, kErrorIoDevice);
  DownloadFile file(&files);
  ASSERT_TRUE(file.OpenForWrite(path));
  ASSERT_TRUE(file.WriteAt(100, 8, "longrecd", true));
  // Written without the cut, the shorter record would end in "ecd".
  EXPECT_FALSE(file.WriteAt(100, 5, "short", true, &error));
  // The failing WriteAt reports the injected error through its out parameter.
  EXPECT_EQ(error, kErrorIoDevice);
  EXPECT_TRUE(file.FlushAndClose());
  // The shorter record was not written once its cut failed, so the earlier record is still whole.
  EXPECT_EQ(ReadFile(path).substr(100), "longrecd");
}

TEST(DownloadFile, AFailingSyncOrCloseIsNoCleanClose) {
  TempDir dir;
  std::string path = dir.path() + "pkg";
  int error = 0;
  ASSERT_EQ(CreateTempFile(PlatformFileCalls(), path, 10, false, &error), kTempFileCreated);
  // Sync and close each fail once in a run of their own. Either way FlushAndClose returns false
  // and the file ends up closed.
  for (FileCall kind : {kSyncCall, kCloseCall}) {
    FaultyFiles files;
    files.FailNth(kind, 1, kErrorIoDevice);
    DownloadFile file(&files);
    ASSERT_TRUE(file.OpenForWrite(path));
    EXPECT_FALSE(file.FlushAndClose()) << kFileCallNames[kind];
    EXPECT_FALSE(file.is_open());
  }
}

}  // namespace
}  // namespace ns_Drav
