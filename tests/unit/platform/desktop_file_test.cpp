/*
 * Tests for desktop launcher files: quoting of Exec arguments, the entry text, the desktop folder
 * read from user-dirs.dirs, and writing or deleting files there. Fixture tests run inside a
 * SysrootSandbox with PKEXEC_UID, SUDO_UID, XDG_DESKTOP_DIR and XDG_CONFIG_HOME cleared, so the
 * desktop user is the effective user. They check that a write keeps the requested mode and owner
 * and replaces a planted link without touching its target. They also check that names or folders
 * leading out of the home are refused, and that with SUDO_UID set, as root, the file and folder go
 * to that user.
 */
#include "platform/desktop_file.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/users.h"
#include "support/sysroot.h"

namespace {

namespace fs = std::filesystem;

// Plain arguments pass unchanged except that % doubles to %%. A space, quote, dollar, backtick,
// backslash, semicolon, pipe, newline or empty argument makes the whole argument double-quoted.
// Inside the quotes, ", $ and ` get two backslashes before them, one backslash becomes four, and a
// newline becomes a backslash and n. For example, a"b appears in the file as "a\\"b".
TEST(DesktopFile, ExecArgumentsAreQuotedAsDesktopEntriesNeed) {
  struct Case {
    const char* argument;
    const char* exec;
  } cases[] = {
      {"/opt/Acme/setup", "/opt/Acme/setup"},
      {"/opt/Acme Tools/setup", "\"/opt/Acme Tools/setup\""},
      {"/opt/a\"b", "\"/opt/a\\\\\"b\""},
      {"/opt/$HOME/`x`", "\"/opt/\\\\$HOME/\\\\`x\\\\`\""},
      {"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},  // four in the file for one
      {"/opt/100%", "/opt/100%%"},
      {"/opt/100% x", "\"/opt/100%% x\""},
      {"/opt/a;b|c", "\"/opt/a;b|c\""},
      {"/opt/a\nb", "\"/opt/a\\nb\""},
      {"", "\"\""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DesktopExecArgument(c.argument), c.exec) << c.argument;
}

// Exec holds the quoted target, Path holds the unquoted folder the program starts in, and Name is
// passed through as given.
TEST(DesktopFile, EntryStartsTheTargetInItsFolder) {
  EXPECT_EQ(DesktopEntryText("setup x", "/opt/Acme Tools/setup x", "/opt/Acme Tools"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Version=1.0\n"
            "Name=setup x\n"
            "Exec=\"/opt/Acme Tools/setup x\"\n"
            "Path=/opt/Acme Tools\n"
            "Terminal=false\n");
}

class DesktopFileTest : public ::testing::Test {
 protected:
  // Members initialize in declaration order, so box_ exists and the variables are cleared before
  // HomeOfUser runs. That places home_ under the sandbox root, as the first test asserts.
  DesktopFileTest()
      : pkexec_("PKEXEC_UID", nullptr),
        sudo_("SUDO_UID", nullptr),
        desktop_env_("XDG_DESKTOP_DIR", nullptr),
        config_env_("XDG_CONFIG_HOME", nullptr),
        home_(HomeOfUser(geteuid())) {
    // The home is created so the writer has an existing folder to build Desktop/ in.
    fs::create_directories(home_);
  }

  SysrootSandbox box_;
  ScopedEnv pkexec_, sudo_, desktop_env_, config_env_;
  std::string home_;
};

TEST_F(DesktopFileTest, WritesAtomicallyOwnedAndReplacesALinkWithoutFollowingIt) {
  // If home_ did not start with the sandbox root, the writes below would land in a real home.
  ASSERT_EQ(home_.rfind(box_.root(), 0), 0u);
  EXPECT_EQ(DesktopFolder(), home_ + "Desktop/");
  ASSERT_EQ(WriteDesktopFile("setup.desktop", "one\n", 0755), 0);
  std::string file = home_ + "Desktop/setup.desktop";
  EXPECT_EQ(ReadFile(file), "one\n");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  // Masking with 07777 keeps the setuid, setgid and sticky bits in the comparison, so exactly 0755
  // must result.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(st.st_uid, geteuid());

  // A link planted under the name is replaced, its target untouched.
  std::string victim = box_.Path("/etc/victim");
  fs::create_directories(box_.Path("/etc"));
  WriteFile(victim, "keep");
  fs::remove(file);
  // The regular file is swapped for a link pointing outside the home. The next write must replace
  // the link itself, not write through it.
  fs::create_symlink(victim, file);
  ASSERT_EQ(WriteDesktopFile("setup.desktop", "two\n", 0755), 0);
  EXPECT_EQ(ReadFile(victim), "keep");
  EXPECT_FALSE(fs::is_symlink(file));
  EXPECT_EQ(ReadFile(file), "two\n");
  // Nothing of the write is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(home_ + "Desktop"), fs::directory_iterator()), 1);

  EXPECT_EQ(DeleteDesktopFile("setup.desktop"), 0);
  EXPECT_FALSE(fs::exists(file));
  // A second delete reports ENOENT, and a name containing .. is refused with EINVAL before
  // anything is written.
  EXPECT_EQ(DeleteDesktopFile("setup.desktop"), ENOENT);
  EXPECT_EQ(WriteDesktopFile("../setup.desktop", "x", 0644), EINVAL);
}

TEST_F(DesktopFileTest, ALinkedDesktopFolderIsNotFollowed) {
  std::string elsewhere = box_.Path("/etc/");
  fs::create_directories(elsewhere);
  fs::create_symlink(elsewhere, home_ + "Desktop");
  // When Desktop is itself a link, the write fails with some nonzero error and nothing appears in
  // the link's target.
  EXPECT_NE(WriteDesktopFile("setup.desktop", "x", 0644), 0);
  EXPECT_FALSE(fs::exists(elsewhere + "setup.desktop"));
}

TEST_F(DesktopFileTest, DesktopFolderFromTheUsersDirectories) {
  fs::create_directories(home_ + ".config");
  struct Case {
    const char* line;
    std::string folder;
  } cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"", home_ + "Schreibtisch/"},
      {"# XDG_DESKTOP_DIR=\"$HOME/No\"\n  XDG_DESKTOP_DIR=\"$HOME/Bureau\"", home_ + "Bureau/"},
      {"XDG_DESKTOP_DIR=\"/data/desk\"", box_.Path("/data/desk/")},
      {"XDG_DESKTOP_DIR=relative", home_ + "Desktop/"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"", home_ + "Desktop/"},
  };
  for (const Case& c : cases) {
    WriteFile(home_ + ".config/user-dirs.dirs", std::string(c.line) + "\n");
    EXPECT_EQ(DesktopFolder(), c.folder) << c.line;
  }
  // A path that climbs out of the home is refused on the way.
  WriteFile(home_ + ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/../escape\"\n");
  EXPECT_EQ(WriteDesktopFile("setup.desktop", "x", 0644), EINVAL);
  EXPECT_FALSE(fs::exists(box_.Path("/escape")));
  // A made folder belongs to the user.
  WriteFile(home_ + ".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/New/Desk\"\n");
  // The missing New/Desk chain is created during the write.
  EXPECT_EQ(WriteDesktopFile("setup.desktop", "x", 0644), 0);
  EXPECT_EQ(ReadFile(home_ + "New/Desk/setup.desktop"), "x");
}

TEST_F(DesktopFileTest, AnElevatedWriteBelongsToTheDesktopUser) {
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root";
  // The account with uid 65534 is used only if it exists and has an absolute home.
  struct passwd* nobody = getpwuid(65534);
  if (!nobody || nobody->pw_dir[0] != '/')
    GTEST_SKIP() << "no user 65534";
  ScopedEnv sudo("SUDO_UID", "65534");
  std::string home = box_.Path(nobody->pw_dir) + "/";
  fs::create_directories(home);
  // The home is handed to that user so the writer accepts it as the desktop user's own.
  ASSERT_EQ(chown(home.c_str(), 65534, nobody->pw_gid), 0);
  ASSERT_EQ(DesktopFolder(), home + "Desktop/");
  ASSERT_EQ(WriteDesktopFile("setup.desktop", "x", 0755), 0);
  struct stat st {};
  ASSERT_EQ(stat((home + "Desktop/setup.desktop").c_str(), &st), 0);
  // Although the process is root, the file takes the sudo user's uid and primary gid, and so does
  // the Desktop folder it created.
  EXPECT_EQ(st.st_uid, 65534u);
  EXPECT_EQ(st.st_gid, nobody->pw_gid);
  ASSERT_EQ(stat((home + "Desktop").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 65534u);

  // A desktop folder of somebody else is not written into.
  ASSERT_EQ(chown((home + "Desktop").c_str(), 12345, 12345), 0);
  // Once Desktop belongs to a third uid, the write is refused with EPERM.
  EXPECT_EQ(WriteDesktopFile("other.desktop", "x", 0755), EPERM);
}

}  // namespace
