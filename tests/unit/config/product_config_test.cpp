/*
 * Unit tests for LoadLocalXml, which reads the resource XML/106 through ProductConfigServices and
 * fills a ProductConfig from its Product root. From that root it also derives folders, download
 * blocks, dependents and a clipboard value. The fixture supplies fake endpoints, recording
 * telemetry, machine architecture flags and a save-folder function rooted in a sysroot sandbox.
 * Load installs a reader that serves the given text under XML/106 only. Loading also reports to
 * telemetry and writes machine records, so the tests check those effects along with the fields.
 */
#include "config/product_config.h"

#include <gtest/gtest.h>

#include "machine/client_sign.h"
#include "platform/registry.h"
#include "support/recording_config_telemetry.h"
#include "support/sysroot.h"

namespace {

class FakeClipboard : public IClipboard {
 public:
  explicit FakeClipboard(const char* text) : text_(text) {}
  bool GetText(std::string* text) override {
    ++reads;
    if (!text_)
      return false;
    *text = text_;
    return true;
  }
  int reads = 0;

 private:
  const char* text_;
};

class ProductConfigTest : public ::testing::Test {
 protected:
  ProductConfigTest() {
    // These endpoints supply ServerHost and Url_License when the XML leaves the elements out.
    endpoints_.server_host = "http://service.test/";
    endpoints_.license_page = "http://service.test/license";
    services_.endpoints = &endpoints_;
    services_.telemetry = &telemetry_;
    // As DownloadBlocksByArchitecture shows, the first flag admits the x64 block and both flags
    // together admit the arm64 block too.
    services_.arch = {true, false};
    // The config folder is the sandboxed /var/lib/ plus the brand and a slash, so an empty brand
    // gives a double slash.
    services_.save_folder = [this](const std::string& brand) {
      return box_.Path("/var/lib/" + brand + "/");
    };
  }
  // Loads `xml` as the resource XML/106.
  bool Load(const std::string& xml, ProductConfig* config) {
    // The lambda copies xml by value because it stays inside services_ after this call returns.
    services_.read_resource = [xml](std::string_view name, std::string* bytes) {
      if (name != "XML/106")
        return ResourceStatus::kMissing;
      *bytes = xml;
      return ResourceStatus::kOk;
    };
    return LoadLocalXml(config, services_);
  }
  std::string Product(const std::string& inner) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Product>" + inner + "</Product>";
  }

  SysrootSandbox box_;
  Endpoints endpoints_;
  RecordingConfigTelemetry telemetry_;
  ProductConfigServices services_;
};

// With no elements, the flags take their defaults and the addresses come from the endpoints. The
// run state file is the config folder plus QEL_DOWNTASK_, the still empty product id and .xml.
TEST_F(ProductConfigTest, EmptyProductTakesTheDefaults) {
  ProductConfig c;
  ASSERT_TRUE(Load(Product(""), &c));
  EXPECT_EQ(c.FoldBottom, "1");
  EXPECT_EQ(c.PrivacyPost, "1");
  EXPECT_EQ(c.IsDelInstaller, "0");
  EXPECT_EQ(c.InstallerStorageDirectory, "0");
  EXPECT_EQ(c.InstallationConfirmation, "0");
  EXPECT_EQ(c.ServerHost, "http://service.test/");
  EXPECT_EQ(c.Url_License, "http://service.test/license");
  EXPECT_EQ(c.ProductName, "");
  EXPECT_EQ(c.ConfigFolder, box_.Path("/var/lib//"));
  EXPECT_EQ(c.RunStateFile, c.ConfigFolder + "QEL_DOWNTASK_.xml");
  EXPECT_EQ(c.DefaultInstallFolder, box_.Path("/opt/"));
  EXPECT_TRUE(c.dependents.empty());
  // Telemetry's base address follows the final server host.
  EXPECT_EQ(telemetry_.base_address, "http://service.test/");
}

// Both documents must give the same config, whatever the element order, comments, CDATA versus an
// escaped ampersand, or a self-closing versus an empty element.
TEST_F(ProductConfigTest, ValuesInAnyOrderWithCommentsAndEmptyElements) {
  ProductConfig a, b;
  ASSERT_TRUE(Load(Product("<ProductID>5793</ProductID><ProductBrand>Acme</ProductBrand>"
                           "<FoldBottom></FoldBottom><Url_License></Url_License>"
                           "<ProductName><![CDATA[Vantorix & Co]]></ProductName>"),
                   &a));
  ASSERT_TRUE(Load(Product("\n  <!-- c -->\n  <ProductName>Vantorix &amp; Co</ProductName>\n"
                           "<Url_License/><FoldBottom/><ProductBrand>Acme</ProductBrand>"
                           "<ProductID>5793</ProductID><ProductID>1</ProductID>"),
                   &b));
  for (const ProductConfig* c : {&a, &b}) {
    EXPECT_EQ(c->ProductName, "Vantorix & Co");
    // An empty FoldBottom overrides its default "1", while an empty Url_License keeps the endpoint
    // address, so fields treat empty values differently.
    EXPECT_EQ(c->FoldBottom, "");
    EXPECT_EQ(c->Url_License, "http://service.test/license");
    // With ProductID given twice, the first value wins. RunStateFile joins the brand's folder with
    // QEL_DOWNTASK_5793.xml.
    EXPECT_EQ(c->ProductID, "5793");
    EXPECT_EQ(c->RunStateFile, box_.Path("/var/lib/Acme/QEL_DOWNTASK_5793.xml"));
  }
}

// Each invalid byte, and a sequence cut short by the closing tag, becomes one question mark; a
// complete multi-byte sequence passes through.
TEST_F(ProductConfigTest, BytesThatAreNoUtf8BecomeQuestionMarks) {
  ProductConfig c;
  ASSERT_TRUE(Load(Product("<ProductName>Van\xFFtorix \xE4\xB8</ProductName>"
                           "<ProductBrand>\xE6\xB5\x8B</ProductBrand>"),
                   &c));
  EXPECT_EQ(c.ProductName, "Van?torix ?");
  EXPECT_EQ(c.ProductBrand, "\xE6\xB5\x8B");
}

// A nonempty ServerHost gains a trailing slash when it lacks one. An empty element gives an empty
// host, and only an absent element falls back to the endpoint. Telemetry's base address matches
// each result.
TEST_F(ProductConfigTest, ServerHostGetsItsSlash) {
  struct Case {
    const char* element;
    const char* host;
  } cases[] = {
      {"<ServerHost>http://a.test/api</ServerHost>", "http://a.test/api/"},
      {"<ServerHost>http://a.test/api/</ServerHost>", "http://a.test/api/"},
      {"<ServerHost></ServerHost>", ""},
      {"", "http://service.test/"},
  };
  for (const Case& c : cases) {
    ProductConfig config;
    ASSERT_TRUE(Load(Product(c.element), &config));
    EXPECT_EQ(config.ServerHost, c.host) << c.element;
    EXPECT_EQ(telemetry_.base_address, c.host) << c.element;
  }
}

// The plain Downurl block is read on every machine. The x64 and arm64 blocks are read only when
// the architecture flags admit them; otherwise their fields stay empty.
TEST_F(ProductConfigTest, DownloadBlocksByArchitecture) {
  // The blocks come in an unusual order to show that each is found anyway.
  std::string xml = Product(
      "<Downurl_x64><Url_Down>x64</Url_Down><OnlyUseLocalUrl>1</OnlyUseLocalUrl></Downurl_x64>"
      "<Downurl_arm64><Url_Down>arm</Url_Down></Downurl_arm64>"
      "<Downurl><OnlyUseLocalUrl>0</OnlyUseLocalUrl><Url_Down>x86</Url_Down></Downurl>"
      "<Installurl><Url_Install>page</Url_Install></Installurl>");
  struct Case {
    MachineArch arch;
    const char* x64;
    const char* arm;
  } cases[] = {
      {{false, false}, "", ""},
      {{true, false}, "x64", ""},
      {{true, true}, "x64", "arm"},
  };
  for (const Case& c : cases) {
    services_.arch = c.arch;
    ProductConfig config;
    ASSERT_TRUE(Load(xml, &config));
    EXPECT_EQ(config.Downurl.Url, "x86");
    EXPECT_EQ(config.Downurl.OnlyUseLocalUrl, "0");
    EXPECT_EQ(config.Downurl_x64.Url, c.x64);
    // OnlyUseLocalUrl comes from the x64 block itself, so it is "1" exactly when that block was
    // read.
    EXPECT_EQ(config.Downurl_x64.OnlyUseLocalUrl, c.x64[0] ? "1" : "");
    EXPECT_EQ(config.Downurl_arm64.Url, c.arm);
    EXPECT_EQ(config.Installurl.Url, "page");
  }
}

// Items lacking a ProductID, or lacking any download address such as Url_Down or Url_Downx64, are
// dropped. ForceInstall defaults to "true" when absent. Each kept item goes to telemetry with its
// numeric id and force flag.
TEST_F(ProductConfigTest, DependentItemsNeedAnIdAndAnAddress) {
  ProductConfig c;
  ASSERT_TRUE(Load(Product("<Dependent>"
                           "<item><ProductID>10819</ProductID><Url_Downx64>u</Url_Downx64>"
                           "<ForkInstall>1</ForkInstall></item>"
                           "<item><ProductID>77</ProductID></item>"
                           "<item><Url_Down>u</Url_Down></item>"
                           "<item><ProductID>9876</ProductID><Url_Down>d</Url_Down>"
                           "<ForceInstall>false</ForceInstall></item>"
                           "</Dependent>"),
                   &c));
  ASSERT_EQ(c.dependents.size(), 2u);
  EXPECT_EQ(c.dependents[0].ProductID, "10819");
  EXPECT_EQ(c.dependents[0].ForceInstall, "true");
  EXPECT_EQ(c.dependents[0].ForkInstall, "1");
  EXPECT_EQ(c.dependents[1].ProductID, "9876");
  EXPECT_EQ(c.dependents[1].ForceInstall, "false");
  EXPECT_EQ(telemetry_.dependents,
            (std::vector<std::pair<int, bool>>{{10819, true}, {9876, false}}));
}

// The clipboard value is taken only when Access is "1", the keyword is nonempty and the clipboard
// text starts with it, case-sensitively. The whole clipboard text is then kept; "see vx:code"
// fails because the keyword is not at the start.
TEST_F(ProductConfigTest, ClipboardRule) {
  struct Case {
    const char* block;
    const char* clipboard;
    const char* value;
  } cases[] = {
      {"<Clipboard><Access>1</Access><Keyword>vx:</Keyword></Clipboard>", "vx:code=42",
       "vx:code=42"},
      {"<Clipboard><Access>1</Access><Keyword>vx:</Keyword></Clipboard>", "see vx:code", ""},
      {"<Clipboard><Access>1</Access><Keyword>vx:</Keyword></Clipboard>", "VX:code", ""},
      {"<Clipboard><Access>1</Access><Keyword>vx:</Keyword></Clipboard>", nullptr, ""},
      {"<Clipboard><Access>1</Access><Keyword></Keyword></Clipboard>", "anything", ""},
      {"<Clipboard><Access>0</Access><Keyword>vx:</Keyword></Clipboard>", "vx:code", ""},
      {"", "vx:code", ""},
  };
  for (const Case& c : cases) {
    FakeClipboard clipboard(c.clipboard);
    services_.clipboard = &clipboard;
    ProductConfig config;
    ASSERT_TRUE(Load(Product(c.block), &config));
    EXPECT_EQ(config.ClipboardValue, c.value)
        << c.block << " / " << (c.clipboard ? c.clipboard : "-");
  }
  // Without a clipboard service the value stays empty even under a matching rule.
  services_.clipboard = nullptr;
  ProductConfig config;
  ASSERT_TRUE(Load(Product(cases[0].block), &config));
  EXPECT_EQ(config.ClipboardValue, "");
}

// A failed load leaves the config untouched, whether the text is broken or the reader reports the
// resource missing or unreadable.
TEST_F(ProductConfigTest, BrokenResourcesAreRefused) {
  ProductConfig c;
  c.ProductName = "untouched";
  for (const char* xml : {"", "<Product><ProductName>x</Product>", "<Other/>",
                          "<Product/><Product/>", "not xml at all"}) {
    EXPECT_FALSE(Load(xml, &c)) << xml;
    EXPECT_EQ(c.ProductName, "untouched");
  }
  services_.read_resource = [](std::string_view, std::string*) { return ResourceStatus::kMissing; };
  EXPECT_FALSE(LoadLocalXml(&c, services_));
  services_.read_resource = [](std::string_view, std::string*) {
    return ResourceStatus::kUnreadable;
  };
  EXPECT_FALSE(LoadLocalXml(&c, services_));
  // A zero byte ends the text.
  EXPECT_TRUE(Load(std::string("<Product><ProductName>Z</ProductName></Product>\0junk<", 53), &c));
  EXPECT_EQ(c.ProductName, "Z");
}

// Loading stores a client sign and a default channel for the brand on the machine. It gives
// telemetry the product id, client sign, channel, default channel and scene code, plus one series
// post pairing the id with the sign.
TEST_F(ProductConfigTest, MachineRecordsAndTrackerProperties) {
  ProductConfig c;
  ASSERT_TRUE(Load(Product("<ProductBrand>Acme</ProductBrand><ProductID>5793</ProductID>"
                           "<AppID>app1</AppID><Channel>web</Channel><SceneCode>s1</SceneCode>"),
                   &c));
  std::string sign = GetClientSign("Acme");
  EXPECT_EQ(sign.size(), 39u);
  EXPECT_EQ(ReadDefaultChannel(), "web");
  EXPECT_EQ(telemetry_.properties, (std::map<std::string, std::string>{{"product_id", "5793"},
                                                                       {"client_sign", sign},
                                                                       {"channel", "web"},
                                                                       {"defchannel", "web"},
                                                                       {"scene_code", "s1"}}));
  EXPECT_EQ(telemetry_.series_posts,
            (std::vector<std::pair<std::string, std::string>>{{"5793", sign}}));
}

// A custom path under an existing folder is taken with a trailing slash added. A path under a
// missing top folder, or an empty one, falls back to the sandboxed /opt/.
TEST_F(ProductConfigTest, InstallFolderRule) {
  std::filesystem::create_directories(box_.Path("/data"));
  struct Case {
    std::string custom;
    std::string folder;
  } cases[] = {
      {box_.Path("/data/Apps"), box_.Path("/data/Apps/")},
      {"/nonexistent-top/Apps", box_.Path("/opt/")},
      {"", box_.Path("/opt/")},
  };
  for (const Case& c : cases) {
    ProductConfig config;
    ASSERT_TRUE(Load(Product("<CustomInstallPath>" + c.custom + "</CustomInstallPath>"), &config));
    EXPECT_EQ(config.DefaultInstallFolder, c.folder) << c.custom;
  }
  // Without a usable custom folder, the installed product's parent folder.
  RegKey key;
  // A registry entry with the matching PID and InstallInfo makes the product count as installed.
  // The default folder then drops the last two folders of InstallPath, giving /srv/tools/.
  ASSERT_TRUE(key.Create(RegRoot::kLocalMachine, "Software\\Acme\\Vantorix", RegView::k64));
  key.WriteDword("PID", 5793);
  key.WriteString("InstallInfo", "1");
  key.WriteString("InstallPath", "/srv/tools/Acme/Vantorix/");
  ProductConfig config;
  ASSERT_TRUE(
      Load(Product("<ProductBrand>Acme</ProductBrand><ProductID>5793</ProductID>"), &config));
  EXPECT_EQ(config.DefaultInstallFolder, "/srv/tools/");
}

}  // namespace
