// qel-reg and qel-res on the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/resources.h"
#include "run_tool.h"
#include "support/sysroot.h"

namespace {

// Exit codes and stderr text for help, missing arguments and refused input. 4294967296 below is
// 2^32, one more than a 32-bit DWORD holds, so it must be refused instead of wrapping to 0.
TEST(QelReg, HelpAndErrors) {
  SysrootSandbox box;
  ToolResult help = RunTool({"qel-reg", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("usage: qel-reg query KEY"), std::string::npos);
  EXPECT_EQ(RunTool({"qel-reg"}).code, 1);
  // A malformed key name prints the error and then a usage hint, both on stderr, and must match
  // byte for byte.
  EXPECT_EQ(RunTool({"qel-reg", "query", "HKCR\\x"}).err,
            "ERROR: Invalid key name.\nType \"qel-reg --help\" for usage.\n");
  EXPECT_EQ(RunTool({"qel-reg", "add", "HKLM\\Software\\X", "/t", "REG_BINARY"}).code, 1);
  EXPECT_EQ(RunTool({"qel-reg", "add", "HKLM\\Software\\X", "/v", "N", "/t", "REG_DWORD", "/d",
                     "4294967296"})
                .code,
            1);
  // A well-formed key that does not exist gets its own message, with no usage hint.
  ToolResult missing = RunTool({"qel-reg", "query", "HKLM\\Software\\Nothing"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.err,
            "ERROR: The system was unable to find the specified registry key or value.\n");
}

TEST(QelReg, AddQueryAndDeleteInRegExesLayout) {
  SysrootSandbox box;
  const char* key = "HKLM\\Software\\Halvern\\Vantorix";
  // The data is given in hex, and the query below prints the DWORD back in the same 0x16a1 form.
  EXPECT_EQ(
      RunTool({"qel-reg", "add", key, "/v", "PID", "/t", "REG_DWORD", "/d", "0x16a1", "/f"}).out,
      "The operation completed successfully.\n");
  // Without /t the value is stored as REG_SZ, as the query output shows.
  EXPECT_EQ(RunTool({"qel-reg", "add", key, "/v", "Version", "/d", "1.2.3.4", "/f"}).code, 0);
  // /ve writes the unnamed value, which query lists as (Default).
  EXPECT_EQ(RunTool({"qel-reg", "add", key, "/ve", "/d", "default", "/f"}).code, 0);
  // A key with no /v creates an empty subkey, and it succeeds without /f because nothing is
  // overwritten.
  EXPECT_EQ(RunTool({"qel-reg", "add", std::string(key) + "\\Sub"}).code, 0);

  // The layout is checked exactly. It opens with a blank line and the root expanded to
  // HKEY_LOCAL_MACHINE, then the values, a blank line, and each subkey's path without its values.
  EXPECT_EQ(RunTool({"qel-reg", "query", key}).out,
            "\nHKEY_LOCAL_MACHINE\\Software\\Halvern\\Vantorix\n"
            "    (Default)    REG_SZ    default\n"
            "    PID    REG_DWORD    0x16a1\n"
            "    Version    REG_SZ    1.2.3.4\n"
            "\n"
            "HKEY_LOCAL_MACHINE\\Software\\Halvern\\Vantorix\\Sub\n");
  // Key and value names match regardless of case, but the output echoes the caller's spelling and
  // normalises only the root.
  EXPECT_EQ(
      RunTool({"qel-reg", "query", "hklm\\software\\halvern\\vantorix", "/v", "pid"}).out,
      "\nHKEY_LOCAL_MACHINE\\software\\halvern\\vantorix\n    pid    REG_DWORD    0x16a1\n\n");
  // /s searches below HKLM\Software, and only one value named Version exists, so the summary
  // counts 1.
  ToolResult search = RunTool({"qel-reg", "query", "HKLM\\Software", "/v", "Version", "/s"});
  EXPECT_EQ(search.code, 0);
  EXPECT_NE(search.out.find("End of search: 1 match(es) found."), std::string::npos);

  // Without /f the tool asks.
  ToolResult kept = RunTool({"qel-reg", "add", key, "/v", "Version", "/d", "9"}, "n\n");
  // Answering "n" keeps the old value and exits 1, and the prompt goes to stdout.
  EXPECT_EQ(kept.code, 1);
  EXPECT_NE(kept.out.find("Value Version exists, overwrite (Yes/No)?"), std::string::npos);
  // Deleting a value prompts too, and "yes" is taken as consent.
  EXPECT_EQ(RunTool({"qel-reg", "delete", key, "/v", "Version"}, "yes\n").code, 0);
  EXPECT_EQ(RunTool({"qel-reg", "query", key, "/v", "Version"}).code, 1);
  // /va removes every value including the default, so the /ve query that follows fails.
  EXPECT_EQ(RunTool({"qel-reg", "delete", key, "/va", "/f"}).code, 0);
  EXPECT_EQ(RunTool({"qel-reg", "query", key, "/ve"}).code, 1);
  // Deleting a parent key takes its whole subtree, Sub included.
  EXPECT_EQ(RunTool({"qel-reg", "delete", "HKLM\\Software\\Halvern", "/f"}).code, 0);
  EXPECT_EQ(RunTool({"qel-reg", "query", std::string(key) + "\\Sub"}).code, 1);
}

TEST(QelReg, ViewsAsRegExeChoosesThem) {
  SysrootSandbox box;
  // /reg:32 redirects HKLM\Software into WOW6432Node, and the query shows the redirected path.
  EXPECT_EQ(RunTool({"qel-reg", "add", "HKLM\\Software\\Halvern\\X", "/v", "V", "/d", "32", "/f",
                     "/reg:32"})
                .code,
            0);
  EXPECT_EQ(RunTool({"qel-reg", "query", "HKLM\\Software\\Halvern\\X", "/reg:32"}).out,
            "\nHKEY_LOCAL_MACHINE\\Software\\WOW6432Node\\Halvern\\X\n    V    REG_SZ    32\n\n");
  // The 64-bit view does not see the value, but the WOW6432Node path reaches it directly from the
  // default view.
  EXPECT_EQ(RunTool({"qel-reg", "query", "HKLM\\Software\\Halvern\\X", "/reg:64"}).code, 1);
  EXPECT_EQ(RunTool({"qel-reg", "query", "HKLM\\Software\\WOW6432Node\\Halvern\\X"}).code, 0);
  EXPECT_EQ(RunTool({"qel-reg", "add", "HKCU\\Software\\Y", "/v", "V", "/d", "user", "/f"}).code,
            0);
  // HKCU and HKEY_CURRENT_USER name the same root, and that root is kept apart from HKLM.
  EXPECT_EQ(RunTool({"qel-reg", "query", "HKEY_CURRENT_USER\\Software\\Y", "/v", "V"}).code, 0);
  EXPECT_EQ(RunTool({"qel-reg", "query", "HKLM\\Software\\Y"}).code, 1);
}

TEST(QelReg, OtherUsersReadTheMachineHiveButDoNotWriteIt) {
  // setpriv can change the real and effective ids only when the test runs as root.
  if (geteuid() != 0)
    GTEST_SKIP() << "needs root to switch users";
  SysrootSandbox box;
  // Mode 0755 lets another user enter the sandbox root to reach the machine hive.
  chmod(box.root().c_str(), 0755);
  ASSERT_EQ(RunTool({"qel-reg", "add", "HKLM\\Software\\X", "/v", "V", "/d", "1", "/f"}).code, 0);
  // Ids 65534 with cleared groups run the tool unprivileged, and BinPath gives setpriv a full path
  // to exec.
  std::vector<std::string> as_nobody{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups",
                                     BinPath("qel-reg")};
  std::vector<std::string> query = as_nobody;
  query.insert(query.end(), {"query", "HKLM\\Software\\X", "/v", "V"});
  EXPECT_EQ(RunTool(query).out, "\nHKEY_LOCAL_MACHINE\\Software\\X\n    V    REG_SZ    1\n\n");
  std::vector<std::string> add = as_nobody;
  add.insert(add.end(), {"add", "HKLM\\Software\\X", "/v", "V", "/d", "2", "/f"});
  ToolResult denied = RunTool(add);
  EXPECT_EQ(denied.code, 1);
  EXPECT_EQ(denied.err, "ERROR: Access is denied.\n");
}

// 8192 bytes of 0x42 are not a valid hive. The query must fail with exit code 1, yet a later add
// still succeeds and can be read back.
TEST(QelReg, CorruptHiveIsAnErrorNotACrash) {
  SysrootSandbox box;
  std::filesystem::create_directories(box.Path("/var/lib/qel/registry"));
  WriteFile(box.Path("/var/lib/qel/registry/machine.db"), std::string(8192, '\x42'));
  EXPECT_EQ(RunTool({"qel-reg", "query", "HKLM\\Software"}).code, 1);
  EXPECT_EQ(RunTool({"qel-reg", "add", "HKLM\\Software\\Z", "/v", "V", "/d", "z", "/f"}).code, 0);
  EXPECT_EQ(RunTool({"qel-reg", "query", "HKLM\\Software\\Z", "/v", "V"}).code, 0);
}

// qel-res edits entries in a copy of the qel-reg binary, so the original under test stays
// untouched.
TEST(QelRes, ListsGetsSetsAndRemovesEntries) {
  TempDir dir;
  std::string exe = dir.path() + "prog";
  std::filesystem::copy_file(BinPath("qel-reg"), exe);
  WriteFile(dir.path() + "product.xml", "<Product/>");

  ToolResult help = RunTool({"qel-res", "--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_NE(help.out.find("qel-res set EXE TYPE/ID FILE"), std::string::npos);
  EXPECT_EQ(RunTool({"qel-res", "list", exe}).out, "");
  EXPECT_EQ(RunTool({"qel-res", "set", exe, "XML/106", dir.path() + "product.xml"}).code, 0);
  EXPECT_EQ(RunTool({"qel-res", "set-version", exe, "2.0.1.5"}).code, 0);
  EXPECT_EQ(RunTool({"qel-res", "list", exe}).out, "VERSION          7\nXML/106          10\n");
  EXPECT_EQ(RunTool({"qel-res", "get", exe, "XML/106"}).out, "<Product/>");
  // With a fourth argument, get writes the entry to that file instead of stdout.
  EXPECT_EQ(RunTool({"qel-res", "get", exe, "VERSION", dir.path() + "v"}).code, 0);
  EXPECT_EQ(ReadFile(dir.path() + "v"), "2.0.1.5");
  // The program still runs after being stamped.
  EXPECT_EQ(RunTool({exe, "--help"}).code, 0);

  ToolResult missing = RunTool({"qel-res", "get", exe, "XML/131"});
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.err.find("XML/131 not found"), std::string::npos);
  // Versions need four parts, and a part as large as 70000 is refused.
  EXPECT_EQ(RunTool({"qel-res", "set-version", exe, "1.2.3"}).code, 1);
  EXPECT_EQ(RunTool({"qel-res", "set-version", exe, "1.2.3.70000"}).code, 1);
  EXPECT_EQ(RunTool({"qel-res", "set", exe, "XML/1", dir.path() + "absent"}).code, 1);
  // Several entries in one rewrite; one unreadable file and none is set.
  WriteFile(dir.path() + "lang.xml", "<Lang/>");
  std::string before = ReadFile(exe);
  // One absent input fails the whole batch, and the check below shows the binary unchanged byte
  // for byte.
  EXPECT_EQ(RunTool({"qel-res", "set", exe, "XML/131", dir.path() + "lang.xml", "XML/1",
                     dir.path() + "absent"})
                .code,
            1);
  EXPECT_EQ(ReadFile(exe), before);
  // Two entries are set in one call, swapping which file each ID holds.
  EXPECT_EQ(RunTool({"qel-res", "set", exe, "XML/131", dir.path() + "product.xml", "XML/106",
                     dir.path() + "lang.xml"})
                .code,
            0);
  EXPECT_EQ(RunTool({"qel-res", "get", exe, "XML/106"}).out, "<Lang/>");
  EXPECT_EQ(RunTool({"qel-res", "get", exe, "XML/131"}).out, "<Product/>");
  // A TYPE/ID with no FILE is an error.
  EXPECT_EQ(RunTool({"qel-res", "set", exe, "XML/131"}).code, 1);
  EXPECT_EQ(RunTool({"qel-res", "remove", exe, "XML/131"}).code, 0);
  EXPECT_EQ(RunTool({"qel-res", "remove", exe, "XML/106"}).code, 0);
  // Removing an entry that is already gone fails.
  EXPECT_EQ(RunTool({"qel-res", "remove", exe, "XML/106"}).code, 1);
  EXPECT_EQ(RunTool({"qel-res", "list", exe}).out, "VERSION          7\n");
  EXPECT_EQ(RunTool({"qel-res", "list", dir.path() + "absent"}).code, 1);
  EXPECT_EQ(RunTool({"qel-res", "frobnicate", exe}).code, 1);

  // A damaged archive is reported and left alone.
  std::string image = ReadFile(exe);
  // PK\x05\x06 marks the ZIP end-of-central-directory record, whose 4-byte central-directory
  // offset sits at bytes 16 to 19. Byte 19 is its top byte, so 0x7f points the offset far past the
  // end of the file.
  size_t end = image.rfind(std::string("PK\x05\x06", 4));
  image[end + 19] = '\x7f';
  WriteFile(exe, image);
  // Both reading and rewriting refuse the damaged archive, and the file is left exactly as
  // written.
  EXPECT_EQ(RunTool({"qel-res", "list", exe}).code, 1);
  EXPECT_EQ(RunTool({"qel-res", "set-version", exe, "1.0.0.0"}).code, 1);
  EXPECT_EQ(ReadFile(exe), image);
}

}  // namespace
