/*
 * Tests how QelMgr starts the product and the companion, builds the privacy-mode deep link, opens
 * web pages, picks titles and agreement addresses, and makes the desktop shortcut. LaunchTest
 * replaces the launch and pause services with recorders. Every launch is kept in launches_ with
 * its argv and working folder, and it answers with pid 4242 or with launch_error_. Results are
 * checked through these recordings, the log and the recording telemetry. The free functions
 * IsValidUrl, LaunchCodeOfError, LaunchResultText and FindPreferredBrowser are checked directly.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "foundation/base64.h"
#include "foundation/json_object.h"
#include "install/desktop_shortcut.h"
#include "install/launch_result.h"
#include "install/page_urls.h"
#include "install/qel_mgr.h"
#include "machine/system_info.h"
#include "orchestrator_fixture.h"
#include "platform/desktop_file.h"
#include "platform/registry.h"
#include "platform/users.h"
#include "support/recording_telemetry.h"

namespace {

using Argv = std::vector<std::string>;

// A QelMgr whose launches are recorded, not made.
class LaunchTest : public OrchestratorTest {
 protected:
  // Only config_ and customize_ are set here. Each test's Make builds the manager from them later,
  // so config changes a test makes before Make still take effect.
  LaunchTest() {
    config_.StartupProduct = "5793";
    config_.PrivacyPost = "0";
    config_.SceneCode = "s1";
    customize_ = [this](QelMgrServices& s) {
      // A nonzero launch_error_ becomes the result's error with pid 0; otherwise the launch
      // reports pid 4242.
      s.launch = [this](const DesktopLaunch& launch) {
        launches_.push_back(launch);
        DesktopLaunchResult result;
        result.error = launch_error_;
        result.pid = launch_error_ ? 0 : 4242;
        return result;
      };
      // Pauses are recorded instead of slept, so their lengths can be compared.
      s.pause = [this](int ms) { pauses_.push_back(ms); };
      s.lumo_center_path = [] { return std::string("/opt/Halvern/Lumo/lumo"); };
    };
  }

  // Builds a fresh manager with one package: product 5793, matching config_.StartupProduct, marked
  // as the startup product, with the given argument text and a fixed install folder and
  // executable.
  QelMgr& WithProduct(const std::string& args) {
    QelMgr& mgr = Make();
    PackageTask task = Package(5793, PT_PRODUCT, Root(1));
    task.isStartupProduct = true;
    task.args = args;
    task.installFolder = "/opt/Acme/Vantorix/";
    task.exePath = "/opt/Acme/Vantorix/vantorix";
    mgr.packages().push_back(task);
    return mgr;
  }

  // An index past the recorded launches gives an empty vector, so a missing launch fails the
  // comparison instead of reading out of range.
  Argv LaunchedArgv(size_t i) const { return i < launches_.size() ? launches_[i].argv : Argv(); }

  std::vector<DesktopLaunch> launches_;
  std::vector<int> pauses_;
  int launch_error_ = 0;
};

// The deep link's JSON as the fixture's sign service and product id fill it in; the link is
// compared with its Base64 form.
const std::string kRawLink =
    "{\"client_actions\":[{\"action\":\"goto\",\"data\":{\"trackId\":\"{SIGN}\",\"pid\":\"5793\"},"
    "\"id\":\"\",\"module\":\"global\",\"StartUpArgs\":\"pop_privacy\"}]}";

TEST(PageUrls, OnlyWebAddressesWithoutBlanksInsideAreValid) {
  struct Case {
    const char* text;
    bool valid;
  } cases[] = {
      {"https://", false},  // the secure prefix alone
      {"https://a", true},
      {"http://", false},
      {"http://a", true},  // the plain prefix and one character
      {"   http://a.example/x", true},
      {"   https://a.example/x", false},
      {"http://a.example/x  ", true},
      {"ftp://a.example/x", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"--new-window http://a.example", false},
      {"http://a.example/x y", false},
      {"http://a.example/\nx", false},
      {"https://a.example/\"x", false},
      {"https://a.example/\x7f", false},
      {"https://a.example/p?q=1&r=%20", true},
      {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsValidUrl(c.text), c.valid) << c.text;
}

// LaunchCodeOfError turns an errno into a result code, and LaunchResultText gives that code's
// text. Success gives 42 with an empty text. ENOENT gives 2, or 31 when the opener was used. EIO
// falls to 1 with "Unknown error".
TEST(PageUrls, LaunchCodesAndTheirTexts) {
  struct Case {
    int error;
    bool opener;
    int code;
    const char* text;
  } cases[] = {
      {0, false, 42, ""},
      {ENOENT, false, 2, "The specified file was not found."},
      {ENOENT, true, 31, "There is no application associated with the given file name extension."},
      {ENOTDIR, false, 3, "The specified path was not found."},
      {EACCES, false, 5, "Access denied."},
      {ENOMEM, false, 8, "There was not enough memory to complete the operation."},
      {EAGAIN, false, 0, "The operating system is out of memory or resources."},
      {ETXTBSY, false, 26, "A sharing violation occurred."},
      {EIO, false, 1, "Unknown error"},
  };
  for (const Case& c : cases) {
    int code = LaunchCodeOfError(c.error, c.opener);
    EXPECT_EQ(code, c.code) << c.error;
    EXPECT_EQ(LaunchResultText(code), c.text) << c.error;
  }
  EXPECT_EQ(LaunchResultText(28),
            "The DDE transaction could not be completed because the request timed out.");
  EXPECT_EQ(LaunchResultText(32), "The dynamic-link library was not found.");
  // Code 17 and negative codes give "Unknown error", while 33 gives an empty text.
  EXPECT_EQ(LaunchResultText(17), "Unknown error");
  EXPECT_EQ(LaunchResultText(-1), "Unknown error");
  EXPECT_EQ(LaunchResultText(33), "");
}

// The product's argument text is split into argv after the executable, with quotes removed. With
// privacy "1" the deep link is added as the last argument. The working folder is the install
// folder only when there are no arguments.
TEST_F(LaunchTest, ProductStartsWithItsArgumentsAndInPrivacyModeWithTheDeepLink) {
  const std::string link = "hvapplaunch://" + Base64Encode(kRawLink);
  struct Case {
    const char* args;
    const char* privacy;
    Argv argv;
    const char* folder;
    const char* logged;
  } cases[] = {
      // Without arguments the product starts in its own folder.
      {"",
       "0",
       {"/opt/Acme/Vantorix/vantorix"},
       "/opt/Acme/Vantorix/",
       "arg=[] \n dir=[/opt/Acme/Vantorix/]"},
      {"-a \"b c\"",
       "0",
       {"/opt/Acme/Vantorix/vantorix", "-a", "b c"},
       "",
       "arg=[-a \"b c\"] \n dir=[]"},
      {"-a", "1", {"/opt/Acme/Vantorix/vantorix", "-a", link}, "", "arg=[-a hvapplaunch://"},
      {"", "1", {"/opt/Acme/Vantorix/vantorix", link}, "", "arg=[hvapplaunch://"},
  };
  for (const Case& c : cases) {
    launches_.clear();
    config_.PrivacyPost = c.privacy;
    // Setting the run status to "1" first lets the final check show that the start sets it to "0".
    run_state_.status = "1";
    // A fresh LogWatch per case keeps one case's lines from satisfying the next case.
    LogWatch log;
    log.Start("install_orchestrator_test");
    QelMgr& mgr = WithProduct(c.args);
    EXPECT_TRUE(mgr.StartupProduct()) << c.args;
    ASSERT_EQ(launches_.size(), 1u);
    EXPECT_EQ(launches_[0].argv, c.argv) << c.args;
    EXPECT_EQ(launches_[0].working_folder, c.folder) << c.args;
    // Privacy cases match only up to the link's scheme, because the encoded text follows it in the
    // log.
    EXPECT_TRUE(
        log.Contains("[INFO] startup ret=[42]:\n product=[/opt/Acme/Vantorix/vantorix] \n " +
                     std::string(c.logged)))
        << log.NewLines();
    EXPECT_EQ(log.Contains("[INFO] StartupProduct, privacymode, params=["),
              std::string(c.privacy) == "1");
    EXPECT_EQ(run_state_.status, "0");
  }
  // After the loop, telemetry holds the last start: code 42, the fixture clock's time, and an
  // empty message.
  EXPECT_EQ(telemetry_.Property("prodstartcode"), "42");
  EXPECT_EQ(telemetry_.Property("prodstarttime"), std::to_string(now_));
  ASSERT_FALSE(telemetry_.StartReports().empty());
  EXPECT_EQ(telemetry_.StartReports().back().code, 42);
  EXPECT_EQ(telemetry_.StartReports().back().message, "");
}

TEST_F(LaunchTest, AFailedStartIsReportedWithItsText) {
  // EACCES maps to code 5, and that code's text "Access denied." becomes the report's message.
  launch_error_ = EACCES;
  QelMgr& mgr = WithProduct("");
  EXPECT_FALSE(mgr.StartupProduct());
  EXPECT_EQ(telemetry_.Property("prodstartcode"), "5");
  ASSERT_EQ(telemetry_.StartReports().size(), 1u);
  EXPECT_EQ(telemetry_.StartReports()[0].message, "Access denied.");

  // No package of the startup id: nothing starts.
  launches_.clear();
  // No package has id 6021, so StartupProduct fails before any launch.
  config_.StartupProduct = "6021";
  EXPECT_FALSE(WithProduct("").StartupProduct());
  EXPECT_TRUE(launches_.empty());
}

// First the plain link must equal kRawLink encoded. Then a product id and a sign full of quotes
// and backslashes are decoded back out of the JSON. This shows they stayed string values and did
// not create new members.
TEST_F(LaunchTest, DeepLinkIsTheEncodedActionWithEscapedValues) {
  QelMgr& mgr = Make();
  EXPECT_EQ(mgr.GetPrivacyModeParams(), "hvapplaunch://" + Base64Encode(kRawLink));
  EXPECT_TRUE(
      log_.Contains("[INFO] GetPrivacyModeParams, trackId=[{SIGN}], pid=[5793], raw "
                    "params=[" +
                    kRawLink + "], encoded params=[hvapplaunch://"));

  // Values that would break the text out of its string stay inside it.
  config_.ProductID = "57\"93\\";
  // Keeps the earlier customize_ in the chain, so the recording launch service stays while the
  // sign service is replaced.
  customize_ = [prev = customize_](QelMgrServices& s) {
    prev(s);
    s.client_sign = [](const std::string&) { return std::string("{A\"},\"x\":\"y"); };
  };
  std::string link = Make().GetPrivacyModeParams();
  std::string raw;
  // The scheme prefix is cut off before decoding, and the rest must be valid Base64.
  ASSERT_TRUE(Base64Decode(link.substr(std::string("hvapplaunch://").size()), raw));
  CJsonObject json(raw);
  std::string track_id, pid;
  ASSERT_TRUE(json.Child("client_actions").Child(0).Child("data").GetMember("trackId", track_id))
      << raw;
  EXPECT_TRUE(json.Child("client_actions").Child(0).Child("data").GetMember("pid", pid));
  EXPECT_EQ(track_id, "{A\"},\"x\":\"y");
  EXPECT_EQ(pid, "57\"93\\");
  // A member "x" could only appear if the sign's quotes had ended the string early.
  EXPECT_FALSE(json.Child("client_actions").Child(0).Child("data").GetMember("x", pid));
}

// Going by the cases, a startup package of dependent type gives its own name. A startup product
// package or a .NET package leaves the configured product name, and so does an empty list.
TEST_F(LaunchTest, StartupProductNameFollowsTheFirstStartupPackage) {
  struct Case {
    std::vector<std::pair<int, bool>> packages;  // type, is startup
    const char* name;
  } cases[] = {
      {{{PT_DEPENDENT, false}, {PT_PRODUCT, true}}, "Vantorix"},
      {{{PT_DOTNET, true}, {PT_DEPENDENT, true}, {PT_PRODUCT, true}}, "P2"},
      {{{PT_DOTNET, true}}, "Vantorix"},
      {{}, "Vantorix"},
  };
  for (const Case& c : cases) {
    QelMgr& mgr = Make();
    int id = 1;
    // Ids start at 1, so the second package's name is P2.
    for (auto [type, startup] : c.packages) {
      PackageTask task = Package(id++, type, Root(1));
      task.isStartupProduct = startup;
      mgr.packages().push_back(task);
    }
    EXPECT_EQ(mgr.GetStartupProductName(), c.name);
  }
}

// The path comes from the lumo_center_path service set in the constructor, and the only argument
// is the floating-mode switch.
TEST_F(LaunchTest, CompanionStartsInFloatingMode) {
  Make().StartLumoCenter();
  ASSERT_EQ(launches_.size(), 1u);
  EXPECT_EQ(launches_[0].argv, (Argv{"/opt/Halvern/Lumo/lumo", "-startmodel:floatmode"}));
  EXPECT_TRUE(
      log_.Contains("[INFO] startup lumo ret=[42]:\n product=[/opt/Halvern/Lumo/lumo] \n "
                    "arg=[-startmodel:floatmode]"));
  EXPECT_EQ(telemetry_.Property("prodstartcode"), "42");
}

// The server's jump addresses replace the local one and are split on semicolons, skipping empty
// parts and invalid ones. Each valid address and then the install page get the tracking query. It
// is joined with "?", or with "&" when the address already has a query. Exactly one pause, of 280,
// is recorded for the three openings.
TEST_F(LaunchTest, JumpPagesThenTheInstallPageWithTheQuery) {
  config_.Installurl = {"1", "https://thanks.example/t?ref=1"};
  config_.Url_Jump = "https://ignored.example/";
  runtime_.Url_Jump = "https://jump.example/a;bad;;http://jump2.example/b?x=1";
  runtime_.version = "5.0.0.1";
  QelMgr& mgr = Make();
  mgr.PrepareDown();
  EXPECT_TRUE(mgr.OpenInstallPage());

  // The sign {SIGN} appears percent-encoded, and installtime is the fixture clock.
  const std::string query =
      "client_sign=%7BSIGN%7D&m_nProductID=5793&installtime=1700000000&product_version=5.0.0.1"
      "&qel_version=4.5.14&scene_code=s1";
  ASSERT_EQ(launches_.size(), 3u);
  EXPECT_EQ(LaunchedArgv(0), (Argv{"xdg-open", "https://jump.example/a?" + query}));
  EXPECT_EQ(LaunchedArgv(1), (Argv{"xdg-open", "http://jump2.example/b?x=1&" + query}));
  EXPECT_EQ(LaunchedArgv(2), (Argv{"xdg-open", "https://thanks.example/t?ref=1&" + query}));
  EXPECT_EQ(pauses_, std::vector<int>{280});
  EXPECT_TRUE(log_.Contains("[WARN] jump url=[bad] is invalid."));
  EXPECT_TRUE(log_.Contains("[INFO] browser open url=[https://thanks.example/t?ref=1&" + query +
                            "], ret=[42]."));
  EXPECT_EQ(telemetry_.Events(), (std::vector<RecordingInstallTelemetry::Event>{
                                     {"downloader_web", "page", "thank_you_page"}}));
  EXPECT_EQ(telemetry_.Property("installpageopencode"), "42");
  EXPECT_EQ(telemetry_.Property("installpageopentime"), "1700000000");
}

// An empty page opens nothing, and a non-web address is refused before any launch. A missing
// opener (ENOENT) gives code 31, which is still in telemetry after the loop.
TEST_F(LaunchTest, InstallPageThatCannotOpen) {
  struct Case {
    const char* page;
    int error;
    const char* logged;
  } cases[] = {
      {"", 0, ""},
      {"file:///etc/passwd", 0, "[WARN] thanks url=[file:///etc/passwd] is invalid."},
      {"https://thanks.example/", ENOENT, "ret=[31]."},  // no URL opener at all
  };
  for (const Case& c : cases) {
    launches_.clear();
    launch_error_ = c.error;
    config_.Installurl = {"1", c.page};
    LogWatch log;
    log.Start("install_orchestrator_test");
    QelMgr& mgr = Make();
    mgr.PrepareDown();
    EXPECT_FALSE(mgr.OpenInstallPage()) << c.page;
    EXPECT_EQ(launches_.size(), c.error ? 1u : 0u) << c.page;
    EXPECT_TRUE(pauses_.empty());
    EXPECT_TRUE(log.Contains(c.logged)) << log.NewLines();
  }
  EXPECT_EQ(telemetry_.Property("installpageopencode"), "31");
}

// Before opening, the package page replaces cbs_down with retry in both the path and the query. A
// non-web package address is refused and logged without a launch.
TEST_F(LaunchTest, PackageAndHelpPagesOpenOnlyWebAddresses) {
  QelMgr& mgr = WithProduct("");
  mgr.packages()[0].url = "https://cdn.example/cbs_down/x.bin?from=cbs_down";
  EXPECT_TRUE(mgr.OpenPackagePage());
  EXPECT_EQ(LaunchedArgv(0), (Argv{"xdg-open", "https://cdn.example/retry/x.bin?from=retry"}));
  EXPECT_EQ(telemetry_.Property("browserdown"), "1");
  EXPECT_EQ(telemetry_.Events().back().value, "package_page");

  mgr.packages()[0].url = "/tmp/x.bin";
  EXPECT_FALSE(mgr.OpenPackagePage());
  EXPECT_TRUE(log_.Contains("[WARN] open url=[/tmp/x.bin] is invalid."));
  EXPECT_EQ(launches_.size(), 1u);

  struct Case {
    const char* local;
    const char* server;
    bool result;
    const char* opened;
  } cases[] = {
      {"https://help.example/l", "", true, "https://help.example/l"},
      {"https://help.example/l", "https://help.example/s", true, "https://help.example/s"},
      {"", "", false, nullptr},
      {"javascript:alert(1)", "", false, nullptr},
  };
  // A server help address wins over the local one. With neither, or with a non-web local address,
  // nothing opens and the result is false.
  for (const Case& c : cases) {
    launches_.clear();
    config_.InstallErrorUrl = c.local;
    runtime_.install_error_url = c.server;
    QelMgr& help = Make();
    help.PrepareDown();
    EXPECT_EQ(help.OpenHelpPage(), c.result) << c.local;
    if (c.opened)
      EXPECT_EQ(LaunchedArgv(0), (Argv{"xdg-open", c.opened}));
    else
      EXPECT_TRUE(launches_.empty());
  }

  // Without a startup package there is nothing to fetch by hand.
  config_.StartupProduct = "1";
  launches_.clear();
  EXPECT_TRUE(WithProduct("").OpenPackagePage());
  EXPECT_TRUE(launches_.empty());
}

// Each case sets the server's title, agreement addresses and version either all empty or all
// derived from "S". After PrepareDown, non-empty server values replace the local ones.
TEST_F(LaunchTest, ServerValuesWinForTitlesAgreementsAndVersion) {
  config_.ProductName = "Local";
  config_.UserAgreementUrl = "https://l/eula";
  config_.PrivacyAgreementUrl = "https://l/privacy";
  struct Case {
    const char* server;  // the server's values are server + the local ones' tails
    std::string title, eula, privacy, version;
  } cases[] = {
      {"", "Local", "https://l/eula", "https://l/privacy", ""},
      {"S", "S", "https://S/eula", "https://S/privacy", "S"},
  };
  for (const Case& c : cases) {
    std::string server = c.server;
    runtime_.name = server;
    runtime_.user_agreement_url = server.empty() ? "" : "https://" + server + "/eula";
    runtime_.privacy_agreement_url = server.empty() ? "" : "https://" + server + "/privacy";
    runtime_.version = server;
    QelMgr& mgr = Make();
    mgr.PrepareDown();
    EXPECT_EQ(mgr.GetProductTitle(), c.title);
    EXPECT_EQ(mgr.GetEulaUrl(), c.eula);
    EXPECT_EQ(mgr.GetPrivacyUrl(), c.privacy);
    EXPECT_EQ(mgr.GetProductVersionForPages(), c.version);
  }
  // The downloaded package's own version comes first.
  for (PackageTask& task : mgr_->packages()) {
    // mgr_ is still the last case's manager, whose server version was "S"; the product package's
    // own version must now win over it.
    if (task.type == PT_PRODUCT)
      task.packageVersion = "5.1.2.3";
  }
  EXPECT_EQ(mgr_->GetProductVersionForPages(), "5.1.2.3");
}

// Writes the default open command of an application entry in the 64-bit view. The last two cases
// show that a path is taken from it only when it is quoted.
void RegisterOpera(const std::string& command) {
  RegKey key;
  ASSERT_TRUE(key.Create(RegRoot::kLocalMachine,
                         "Software\\Classes\\Applications\\opera.exe\\shell\\open\\command",
                         RegView::k64));
  key.WriteString("", command);
}

// Registers `program` under App Paths in one view.
void RegisterAppPath(const std::string& program, const std::string& path, RegView view) {
  RegKey key;
  ASSERT_TRUE(key.Create(RegRoot::kLocalMachine,
                         "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\" + program,
                         view));
  key.WriteString("", path);
}

// A registered browser counts only if its file exists. A 64-bit entry pointing to a missing file
// lets another entry win, either in the other view or under another program.
TEST_F(LaunchTest, PreferredBrowserFromTheRegistry) {
  std::string bin = box_.Path("/browsers/");
  std::filesystem::create_directories(bin);
  // Placeholder scripts make the registered files exist.
  for (const char* name : {"chrome", "firefox", "opera"})
    WriteFile(bin + name, "#!/bin/sh\n");
  struct Case {
    std::function<void()> setup;
    std::string browser;
  } cases[] = {
      {[] {}, ""},
      {[&] { RegisterAppPath("chrome.exe", bin + "chrome", RegView::k32); }, bin + "chrome"},
      // A registration whose file is gone counts for nothing.
      {[&] {
         RegisterAppPath("chrome.exe", bin + "gone", RegView::k64);
         RegisterAppPath("firefox.exe", bin + "firefox", RegView::k64);
       },
       bin + "firefox"},
      {[&] {
         RegisterAppPath("chrome.exe", bin + "gone", RegView::k64);
         RegisterAppPath("chrome.exe", bin + "chrome", RegView::k32);
       },
       bin + "chrome"},
      {[&] { RegisterOpera("\"" + bin + "opera\" \"%1\""); }, bin + "opera"},
      {[&] { RegisterOpera(bin + "opera %1"); }, ""},  // no quoted path
  };
  for (Case& c : cases) {
    // All three registry areas are cleared before each case, so one case's registrations cannot
    // decide the next.
    DeleteRegKey(RegRoot::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths",
                 RegView::k64);
    DeleteRegKey(RegRoot::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths",
                 RegView::k32);
    DeleteRegKey(RegRoot::kLocalMachine, "Software\\Classes\\Applications", RegView::k64);
    c.setup();
    EXPECT_EQ(FindPreferredBrowser(), c.browser);
  }

  // A browser found opens the page itself.
  RegisterAppPath("chrome.exe", bin + "chrome", RegView::k64);
  // With a registered browser, OpenUrl launches it directly with the address as its only argument,
  // not through xdg-open.
  EXPECT_TRUE(Make().OpenUrl("https://a.example/", false));
  EXPECT_EQ(LaunchedArgv(0), (Argv{bin + "chrome", "https://a.example/"}));
  EXPECT_TRUE(log_.Contains("[INFO] priority browser open url=[https://a.example/], ret=[42]."));
}

TEST_F(LaunchTest, OwnShortcutOnTheDesktopIsMadeAndRemoved) {
  // With these variables cleared, the desktop folder resolves under the sandbox root, which the
  // next assert checks.
  ScopedEnv pkexec("PKEXEC_UID", nullptr);
  ScopedEnv sudo("SUDO_UID", nullptr);
  ScopedEnv desktop("XDG_DESKTOP_DIR", nullptr);
  std::string folder = DesktopFolder();
  ASSERT_EQ(folder.rfind(box_.root(), 0), 0u) << folder;
  std::filesystem::create_directories(HomeOfUser(geteuid()));
  std::string name = GetOwnExeName();
  ASSERT_TRUE(CreateDesktopShortcut(name, "/opt/My Setup/"));
  // Exec quotes the full executable path, while Path drops the folder's trailing slash.
  EXPECT_EQ(ReadFile(folder + name + ".desktop"),
            "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + name +
                "\nExec=\"/opt/My Setup/" + name + "\"\nPath=/opt/My Setup\nTerminal=false\n");
  EXPECT_TRUE(DeleteOwnDesktopShortcut());
  EXPECT_FALSE(std::filesystem::exists(folder + name + ".desktop"));
  // A second delete finds no file and returns false.
  EXPECT_FALSE(DeleteOwnDesktopShortcut());

  // A name containing a slash is refused, and the refusal is logged.
  EXPECT_FALSE(CreateDesktopShortcut("a/b", "/opt/"));
  EXPECT_TRUE(log_.Contains("[WARN] CreateDesktopShortcut, name=[a/b], folder=[/opt/], error=["));
}

}  // namespace
