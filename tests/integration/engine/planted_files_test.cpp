// Run as root, the engine takes no file or folder that another user planted
// or could still change; run as anyone else, it works as before.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "engine/download_status.h"
#include "engine/resume_record.h"
#include "engine_world.h"
#include "platform/process.h"

namespace ns_Drav {
namespace {

constexpr uid_t kOther = 65534;

class PlantedFiles : public EngineWorldTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0)
      GTEST_SKIP() << "needs root";
    EngineWorldTest::SetUp();
  }
  void TearDown() override {
    if (geteuid() == 0)
      EngineWorldTest::TearDown();
  }

  // A download without a digest over verified TLS: nothing but the file
  // store stands between a planted file and the final name.
  DownloadStatus Fetch(const std::string& folder, const std::string& md5 = "") {
    CMultiDownloader downloader(context_);
    downloader.SetServerMd5(md5);
    downloader.SetHostResolver(std::make_unique<StaticHostResolver>(world_.addresses()));
    downloader.SetDownloadConfig(WeakNetworkConfig(4, 4, context_.timing));
    downloader.SetObserver(&events_);
    EXPECT_TRUE(downloader.Download(7, world_.HttpsUrl("/files/" + name_), folder));
    downloader.Wait();
    return downloader.status();
  }

  // A file of `uid` with `mode` and `content`, and a descriptor that keeps
  // its bytes readable after it loses its name.
  int Plant(const std::string& path, const std::string& content, uid_t uid, mode_t mode) {
    WriteFile(path, content);
    EXPECT_EQ(chown(path.c_str(), uid, uid), 0);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  static std::string ReadAll(int fd) {
    std::string content;
    char block[65536];
    for (off_t at = 0;;) {
      ssize_t n = pread(fd, block, sizeof(block), at);
      if (n <= 0)
        return content;
      content.append(block, static_cast<size_t>(n));
      at += n;
    }
  }
  // The package under the final name, as root's own file.
  void ExpectOwnPackage(const std::string& path) {
    EXPECT_EQ(ReadFile(path), ReadFile(Source()));
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_uid, 0u);
    EXPECT_EQ(info.st_mode & 022, 0u);
  }
  std::string Folder(const std::string& name, uid_t uid, mode_t mode) {
    std::string path = dir_.path() + name;
    EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
    EXPECT_EQ(chown(path.c_str(), uid, uid), 0);
    EXPECT_EQ(chmod(path.c_str(), mode), 0);
    return path + "/";
  }
};

TEST_F(PlantedFiles, APlantedCopyIsReplacedNotReportedAsDownloaded) {
  const int64_t size = 300000;
  std::string md5 = world_.MakeFile(name_, size, 51);
  struct Case {
    uid_t uid;
    mode_t mode;
  } cases[] = {{kOther, 0644}, {kOther, 0666}, {0, 0666}, {0, 0620}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.uid) + " " + std::to_string(c.mode));
    int planted = Plant(Target(), ReadFile(Source()), c.uid, c.mode);
    ASSERT_GE(planted, 0);
    EXPECT_EQ(Fetch(dir_.path(), md5), kStatusSuccess);
    ExpectOwnPackage(Target());
    close(planted);
  }
  EXPECT_NE(NewLog().find("[WARN] multi, file=[" + Target() +
                          "] is another user's or others can "
                          "write it; not used."),
            std::string::npos);
  // Root's own copy is taken as it is.
  EXPECT_EQ(Fetch(dir_.path(), md5), kStatusAlreadyDownloaded);
}

TEST_F(PlantedFiles, APlantedTemporaryFileIsNeitherResumedNorWrittenInto) {
  const int64_t size = 300000;
  world_.MakeFile(name_, size, 52);
  // Another user's bytes with a record that says only the first byte is
  // missing.
  std::string forged = std::string(size, 'x') + EncodeResumeRecord({{0, 0}});
  std::string temp = Target() + ".~P2S";
  for (uid_t uid : {kOther, static_cast<uid_t>(0)}) {
    SCOPED_TRACE(uid);
    int planted = Plant(temp, forged, uid, 0666);
    ASSERT_GE(planted, 0);
    EXPECT_EQ(Fetch(dir_.path()), kStatusSuccess);
    ExpectOwnPackage(Target());
    EXPECT_EQ(ReadAll(planted), forged);
    close(planted);
    DeleteFile(Target());
  }
  EXPECT_EQ(NewLog().find("resume download"), std::string::npos);

  // Root's own record is resumed.
  WriteFile(temp, ReadFile(Source()).substr(0, 1000) + std::string(size - 1000, '\0') +
                      EncodeResumeRecord({{1000, size - 1}}));
  chmod(temp.c_str(), 0644);
  EXPECT_EQ(Fetch(dir_.path()), kStatusSuccess);
  ExpectOwnPackage(Target());
  EXPECT_NE(NewLog().find("[INFO] multi, resume download."), std::string::npos);
}

TEST_F(PlantedFiles, ASaveFolderOthersCouldChangeIsRefused) {
  std::string md5 = world_.MakeFile(name_, 100000, 53);
  std::string shared = Folder("shared", 0, 01777);
  std::string elsewhere = Folder("elsewhere", 0, 0755);
  std::string real = Folder("real", 0, 0755);
  std::string open = Folder("open", 0, 0777);
  std::string theirs = Folder("theirs", kOther, 0755);
  // Another user's link in the shared folder, and root's own link.
  ASSERT_EQ(symlink(elsewhere.c_str(), (shared + "dl").c_str()), 0);
  ASSERT_EQ(lchown((shared + "dl").c_str(), kOther, kOther), 0);
  ASSERT_EQ(symlink(real.c_str(), (dir_.path() + "link").c_str()), 0);
  struct Case {
    std::string folder;
    const char* reason;  // empty: the folder is used
  } cases[] = {
      {shared, "others can write to it"},
      {shared + "dl/", "a link of another user on the way"},
      {shared + "dl/sub/", "a link of another user on the way"},
      {open + "sub/", "others can write to it"},
      {theirs, "a folder of another user on the way"},
      {theirs + "sub/", "a folder of another user on the way"},
      {dir_.path() + "link/", ""},
      {shared + "mine/", ""},  // made by root in the sticky folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EventLog events;
    CMultiDownloader downloader(context_);
    downloader.SetServerMd5(md5);
    downloader.SetObserver(&events);
    ASSERT_TRUE(downloader.Download(7, world_.HttpUrl("/files/" + name_), c.folder));
    downloader.Wait();
    if (*c.reason) {
      EXPECT_EQ(downloader.status(), kStatusSavePathError);
      EXPECT_EQ(events.Of(kEventFinished).at(0).status, kStatusSavePathError);
      EXPECT_NE(NewLog().find(std::string("[ERROR] multi, save folder refused: ") + c.reason +
                              "! dir=[" + c.folder + "]"),
                std::string::npos);
    } else {
      EXPECT_EQ(downloader.status(), kStatusSuccess);
      EXPECT_EQ(ReadFile(c.folder + name_), ReadFile(Source()));
    }
  }
  // Nothing reached the folder the planted link points to, and nothing was
  // made in folders others could change.
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
  EXPECT_FALSE(FileExists(open + "sub"));
  EXPECT_FALSE(FileExists(theirs + "sub"));
  EXPECT_EQ(ReadFile(real + name_), ReadFile(Source()));
}

TEST_F(PlantedFiles, AnotherUserDownloadsIntoASharedFolderAsBefore) {
  std::string md5 = world_.MakeFile(name_, 200000, 54);
  ASSERT_EQ(chmod(dir_.path().c_str(), 0755), 0);
  std::string shared = Folder("shared", 0, 01777);
  std::vector<std::string> argv = {"setpriv",
                                   "--reuid=65534",
                                   "--regid=65534",
                                   "--clear-groups",
                                   std::string(QEL_BIN_DIR) + "/qel-fetch",
                                   "--quiet",
                                   "--md5",
                                   md5,
                                   "--log",
                                   shared + "fetch.log",
                                   world_.HttpUrl("/files/" + name_),
                                   shared};
  SpawnOptions options;
  options.stdin_path = "/dev/null";
  pid_t pid = 0;
  int error = 0;
  ASSERT_TRUE(SpawnProcess(argv, options, &pid, &error)) << error;
  int code = -1;
  ASSERT_EQ(WaitProcess(pid, 120000, &code), WaitResult::kExited);
  EXPECT_EQ(code, 0) << ReadFile(shared + "fetch.log");
  EXPECT_EQ(ReadFile(shared + name_), ReadFile(Source()));
  struct stat info {};
  ASSERT_EQ(stat((shared + name_).c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, kOther);
}

}  // namespace
}  // namespace ns_Drav
