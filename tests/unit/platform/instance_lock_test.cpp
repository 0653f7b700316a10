#include "platform/instance_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "support/sysroot.h"

namespace {

// Runs `body` in a child process and returns its exit status.
template <typename Body>
int InChild(Body body) {
  pid_t pid = fork();
  if (pid == 0)
    _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(InstanceLock, OneHolderPerNameUntilItEndsOrReleases) {
  SysrootSandbox box;
  InstanceLock lock;
  int error = 0;
  ASSERT_EQ(lock.Acquire("Vantorix_qel", &error), InstanceLock::kAcquired);
  EXPECT_EQ(InstanceLock::PathFor("Vantorix_qel"), box.Path("/run/qel/Vantorix_qel.lock"));

  auto try_lock = [](const char* name) {
    return [name] {
      InstanceLock other;
      int err = 0;
      return static_cast<int>(other.Acquire(name, &err));
    };
  };
  EXPECT_EQ(InChild(try_lock("Vantorix_qel")), InstanceLock::kHeldElsewhere);
  EXPECT_EQ(InChild(try_lock("Vantorix_qel_fork")), InstanceLock::kAcquired);
  lock.Release();
  EXPECT_EQ(InChild(try_lock("Vantorix_qel")), InstanceLock::kAcquired);

  // A holder that dies without releasing frees the name.
  EXPECT_EQ(InChild([] {
              InstanceLock held;
              int err = 0;
              held.Acquire("Crash", &err);
              _exit(0);
              return 1;
            }),
            0);
  EXPECT_EQ(lock.Acquire("Crash", &error), InstanceLock::kAcquired);
}

TEST(InstanceLock, AnyProductNameMakesOneFileInTheLockFolder) {
  SysrootSandbox box;
  for (const char* name : {"a/b", "..", ".hidden", "Ünïcode name", ""}) {
    std::string path = InstanceLock::PathFor(name);
    EXPECT_EQ(path.rfind(box.Path("/run/qel/"), 0), 0u) << name;
    EXPECT_EQ(path.find('/', box.Path("/run/qel/").size()), std::string::npos) << name;
    InstanceLock lock;
    int error = 0;
    EXPECT_EQ(lock.Acquire(name, &error), InstanceLock::kAcquired) << name;
  }
}

unsigned ModeOf(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Whoever can open the lock file can flock it, so nobody else may open it.
TEST(InstanceLock, AnotherUserCannotTakeTheLock) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to run a process as another user";
  SysrootSandbox box;
  // Open all the way down, so that only the lock's own protection counts.
  chmod(box.root().c_str(), 0777);
  InstanceLock lock;
  int error = 0;
  ASSERT_EQ(lock.Acquire("Vantorix_qel", &error), InstanceLock::kAcquired);
  lock.Release();
  std::string path = InstanceLock::PathFor("Vantorix_qel");
  EXPECT_EQ(ModeOf(path), 0600u);
  EXPECT_EQ(ModeOf(box.Path("/run/qel")) & 022, 0u);

  // The other user holds on to what it could take until the parent has
  // tried the lock.
  int report[2], done[2];
  ASSERT_EQ(pipe(report), 0);
  ASSERT_EQ(pipe(done), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    char result = 'x';
    if (setgid(65534) == 0 && setuid(65534) == 0) {
      int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      result = fd < 0 ? 'r' : flock(fd, LOCK_EX | LOCK_NB) == 0 ? 'h' : 'o';
      int created = open(box.Path("/run/qel/planted.lock").c_str(), O_RDWR | O_CREAT, 0644);
      if (created >= 0)
        result = 'p';
    }
    (void)!write(report[1], &result, 1);
    (void)!read(done[0], &result, 1);
    _exit(0);
  }
  char result = 0;
  ASSERT_EQ(read(report[0], &result, 1), 1);
  EXPECT_EQ(result, 'r') << "h: took the lock, o: opened it, p: wrote the folder, x: no setuid";
  EXPECT_EQ(lock.Acquire("Vantorix_qel", &error), InstanceLock::kAcquired);
  (void)!write(done[1], "d", 1);
  int status = 0;
  waitpid(child, &status, 0);
  for (int fd : {report[0], report[1], done[0], done[1]})
    close(fd);
}

// A lock file left by an older run (0644), one planted by someone else, or
// a link in its place: the lock ends up in a file of ours that only we
// can open.
TEST(InstanceLock, LockFileOfOursOnly) {
  SysrootSandbox box;
  std::string path = InstanceLock::PathFor("Vantorix_qel");
  ASSERT_FALSE(path.empty());
  WriteFile(box.Path("/victim"), "keep");
  auto plant_link = [&] { symlink(box.Path("/victim").c_str(), path.c_str()); };
  auto plant_open_file = [&] {
    WriteFile(path, "");
    chmod(path.c_str(), 0644);
  };
  auto plant_foreign_file = [&] {
    WriteFile(path, "");
    chmod(path.c_str(), 0666);
    if (geteuid() == 0) {
      EXPECT_EQ(chown(path.c_str(), 65534, 65534), 0);
    }
  };
  for (const auto& plant :
       {std::function<void()>(plant_link), std::function<void()>(plant_open_file),
        std::function<void()>(plant_foreign_file)}) {
    unlink(path.c_str());
    plant();
    InstanceLock lock;
    int error = 0;
    ASSERT_EQ(lock.Acquire("Vantorix_qel", &error), InstanceLock::kAcquired) << error;
    struct stat st;
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_uid, geteuid());
    EXPECT_EQ(st.st_mode & 07777, 0600u);
  }
  EXPECT_EQ(ReadFile(box.Path("/victim")), "keep");
}

// A lock folder that others can write is no place for the lock.
TEST(InstanceLock, OpenLockFolderIsNotUsed) {
  for (const char* folder : {"/run", "/run/qel"}) {
    SysrootSandbox box;
    ASSERT_TRUE(std::filesystem::create_directories(box.Path("/run/qel")));
    chmod(box.Path(folder).c_str(), 01777);
    std::string path = InstanceLock::PathFor("Vantorix_qel");
    EXPECT_EQ(path.find(box.Path("/run/")), std::string::npos) << folder << ": " << path;
    InstanceLock lock;
    int error = 0;
    EXPECT_EQ(lock.Acquire("Vantorix_qel", &error), InstanceLock::kAcquired) << folder;
  }
}

}  // namespace
