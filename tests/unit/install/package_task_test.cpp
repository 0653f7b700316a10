/*
 * Unit tests for the package task record and the install telemetry helpers. They cover resetting a
 * task before a fresh download, copying a task, naming package types and taking the host out of a
 * URL. They also check the extra-info JSON texts, duplicate suppression and how integer properties
 * are formatted.
 */
#include "install/package_task.h"

#include <gtest/gtest.h>

#include "support/recording_telemetry.h"
#include "telemetry/install_telemetry.h"

namespace {

// ResetForDownload zeroes every size, time, status, error and tuning field and clears both MD5
// texts. It keeps productId, url, packagePath and both retry counts, so a retry keeps its identity
// and its count of earlier attempts. mustInstall comes back true even though it was false before.
TEST(PackageTask, ResetForDownloadKeepsIdentityAndRetryCounters) {
  PackageTask task;
  task.productId = 7;
  task.url = "https://h/p.bin";
  task.md5List = "a,b";
  task.historyMd5 = "b";
  task.packagePath = "/d/p.bin";
  task.totalSize = 10;
  task.downloaded = 9;
  task.speed = 3;
  task.downStart = task.downEnd = task.retryTime = task.attemptEndTime = 5;
  task.downStatus = kStateFailed;
  task.downError = 11;
  task.retryValue = 2;
  task.installStart = task.installEnd = 6;
  task.installStatus = kStateFailed;
  task.installResult = 4;
  task.downloadThreads = 8;
  task.bufferSize = 64;
  task.mustInstall = false;
  task.downRetries = 2;
  task.installRetries = 1;
  ResetForDownload(&task);
  for (int64_t v : {task.totalSize.load(), task.downloaded.load(), task.speed.load(),
                    task.downStart.load(), task.downEnd.load(), task.retryTime.load(),
                    task.attemptEndTime.load(), task.installStart.load(), task.installEnd.load()})
    EXPECT_EQ(v, 0);
  for (int32_t v : {task.downStatus.load(), task.downError.load(), task.retryValue.load(),
                    task.installStatus.load(), task.installResult.load(),
                    task.downloadThreads.load(), task.bufferSize.load()})
    EXPECT_EQ(v, 0);
  EXPECT_TRUE(task.mustInstall);
  EXPECT_EQ(task.md5List, "");
  EXPECT_EQ(task.historyMd5, "");
  EXPECT_EQ(task.downRetries, 2);
  EXPECT_EQ(task.installRetries, 1);
  EXPECT_EQ(task.productId, 7);
  EXPECT_EQ(task.url, "https://h/p.bin");
  EXPECT_EQ(task.packagePath, "/d/p.bin");
}

TEST(PackageTask, CopyCarriesTextsAndState) {
  PackageTask task;
  task.productId = 3;
  task.installArgv = {"/A", "/B"};
  task.tierMaxMb = "512";
  // 5 << 32 is 21474836480, which is past 32 bits, so both the copy constructor and the assignment
  // must carry the full 64-bit value.
  task.totalSize = int64_t{5} << 32;
  task.installStatus = kStateDone;
  task.mustInstall = false;
  PackageTask copy(task);
  PackageTask assigned;
  assigned = task;
  for (const PackageTask* t : {&copy, &assigned}) {
    EXPECT_EQ(t->productId, 3);
    EXPECT_EQ(t->installArgv, task.installArgv);
    EXPECT_EQ(t->tierMaxMb, "512");
    EXPECT_EQ(t->totalSize, int64_t{5} << 32);
    EXPECT_EQ(t->installStatus, kStateDone);
    EXPECT_FALSE(t->mustInstall);
  }
}

TEST(PackageTask, TypeTextAndUrlHost) {
  EXPECT_STREQ(PackageTypeText(PT_DOTNET), "donet");
  EXPECT_STREQ(PackageTypeText(PT_DEPENDENT), "depend");
  EXPECT_STREQ(PackageTypeText(PT_PRODUCT), "product");
  // An unknown type number such as 17 falls back to the product text.
  EXPECT_STREQ(PackageTypeText(17), "product");
  struct Case {
    const char* url;
    const char* host;
  } cases[] = {
      {"https://cdn.example.com/a/b.exe", "cdn.example.com"},
      {"http://h:8080", "h:8080"},
      {"cdn.example.com/a", "cdn.example.com/a"},
      {"https:///x", ""},
      {"", ""},
  };
  // The host is the text between the scheme's "//" and the next slash, and a port stays part of
  // it. A URL without a scheme comes back whole, while an empty authority or an empty input gives
  // an empty host.
  for (const Case& c : cases)
    EXPECT_EQ(UrlHost(c.url), c.host) << c.url;
}

TEST(InstallTelemetry, ExtraInfoTextsAndNoDuplicates) {
  EXPECT_EQ(ExtraInfoText("filemd5_1", "AB\"C", true), "{\"filemd5_1\":\"AB\\\"C\"}");
  EXPECT_EQ(ExtraInfoText("matchmd5_1", "1", false), "{\"matchmd5_1\":1}");
  RecordingInstallTelemetry t;
  t.AddExtraInfo("k", "1", false);
  t.AddExtraInfo("k", "1", false);
  t.AddExtraInfo("k", "1", true);
  // Duplicates are judged on the whole JSON text. The second numeric "k" is dropped, but the
  // quoted "k" differs and is kept, in call order.
  EXPECT_EQ(t.ExtraInfo(), (std::vector<std::string>{"{\"k\":1}", "{\"k\":\"1\"}"}));
  t.SetTrackPropertyInt("neg", -1);
  // The 32-bit setter writes -1 as an unsigned value, 4294967295, while the 64-bit setter keeps 5
  // << 32 = 21474836480 intact.
  EXPECT_EQ(t.Property("neg"), "4294967295");
  t.SetTrackPropertyInt64("big", int64_t{5} << 32);
  EXPECT_EQ(t.Property("big"), "21474836480");
}

}  // namespace
