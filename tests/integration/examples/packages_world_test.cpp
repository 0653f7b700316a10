// The test world serves the demo packages and answers the runtime document
// with their real digests and sizes; configure-installer points a built
// installer at it, and the installer's own readers take what it offers.
#include <gtest/gtest.h>

#include "config/endpoints.h"
#include "config/product_config.h"
#include "config/server_xml.h"
#include "foundation/digest.h"
#include "machine/system_info.h"
#include "platform/resources.h"
#include "run_program.h"
#include "support/recording_config_telemetry.h"
#include "support/service_world.h"
#include "support/sysroot.h"
#include "support/world.h"

namespace {

// status stays 0 when the transfer fails, because Get reads the response code only on success.
struct Answer {
  long status = 0;
  std::string body;
};

// A GET, with a byte range when `range` is not empty.
Answer Get(const std::string& url, const std::string& range = "") {
  Answer answer;
  // The body is collected through world_http::Append, with a 60 s overall timeout. NOSIGNAL keeps
  // libcurl from using signals for its timeouts.
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  if (!range.empty())
    curl_easy_setopt(easy, CURLOPT_RANGE, range.c_str());
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &world_http::Append);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &answer.body);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  if (curl_easy_perform(easy) == CURLE_OK)
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &answer.status);
  curl_easy_cleanup(easy);
  return answer;
}

// Hex MD5 of the bytes, compared against the digests that the runtime document reports.
std::string Md5Of(const std::string& bytes) {
  Digest md5(Digest::kMd5);
  md5.Update(bytes.data(), bytes.size());
  return ToHex(md5.Final(), true);
}

class PackagesWorld : public ::testing::Test {
 protected:
  // Starts each test with no runtime overrides and with empty journals for the main package, the
  // document and the service, so the journal counts in a test include only that test's requests.
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(world_.Load(&error)) << error;
    ASSERT_TRUE(service_.Load("products", &error)) << error;
    Runtime("clear", "{}");
    world_.Clear("vantorix-setup");
    // Other tests of the world fetch the document too.
    world_.Clear("xml/vantorix_demo.xml");
    service_.Clear();
  }
  // Drops this test's overrides so a later test of the world sees the plain document.
  void TearDown() override {
    Runtime("clear", "{}");
    world_.Clear("vantorix-setup");
  }

  // POST to the CDN's /__world/runtime control path (`what` "" or "clear").
  std::string Runtime(const std::string& what, const std::string& body) const {
    // For example, "clear" posts to /__world/runtime/clear, and "" posts overrides to
    // /__world/runtime.
    std::string path = "/__world/runtime" + (what.empty() ? "" : "/" + what);
    return world_http::Request(world_.HttpUrl(path), body);
  }

  // A copy of the built installer pointed at the world, read as the
  // installer reads itself.
  bool Configure(const std::string& runtime,
                 ProductConfig* config,
                 const std::vector<std::string>& options = {}) {
    // configure-installer takes --runtime and the extra options first, then the world state, the
    // built installer and the output path, in that order.
    std::string out = box_.Path("/qel-installer-" + runtime);
    std::vector<std::string> argv{QEL_CONFIGURE_INSTALLER, "--runtime", runtime};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.insert(argv.end(), {getenv("QEL_WORLD_STATE"), BinPath("qel-installer"), out});
    ProgramEnd end = RunProgram(argv);
    EXPECT_EQ(end.status, 0) << end.err;
    std::string endpoints_xml;
    EXPECT_EQ(ReadResource(out, kEndpointsResource, &endpoints_xml), ResourceStatus::kOk);
    // endpoints_ is a member because the services keep its address past this call. Each Configure
    // replaces it, so later reads of endpoints_ see the last configured installer.
    endpoints_ = ParseEndpoints(endpoints_xml);
    ProductConfigServices services;
    services.read_resource = [out](std::string_view name, std::string* bytes) {
      return ReadResource(out, name, bytes);
    };
    services.arch = arch_;
    services.telemetry = &telemetry_;
    services.endpoints = &endpoints_;
    return LoadLocalXml(config, services);
  }

  // LoadServerXml also writes into config, adding the bound products, so the tests fetch into a
  // fresh copy whenever they compare runs. The fixed client_sign string lets the document be
  // fetched without a real signature.
  RuntimeConfig Fetch(ProductConfig* config) {
    RuntimeConfig runtime;
    ServerXmlServices services;
    services.arch = arch_;
    services.telemetry = &telemetry_;
    services.client_sign = [](const std::string&) { return std::string("{sign}"); };
    EXPECT_TRUE(LoadServerXml(config, &runtime, services));
    return runtime;
  }

  // Returns the first dependent whose ProductID matches, or nullptr when there is none.
  const DependentItem* Bound(const ProductConfig& config, const std::string& id) const {
    for (const DependentItem& item : config.dependents) {
      if (item.ProductID == id)
        return &item;
    }
    return nullptr;
  }

  SysrootSandbox box_;
  TestWorld world_;
  ServiceWorld service_;
  MachineArch arch_{true, false};
  Endpoints endpoints_;
  RecordingConfigTelemetry telemetry_;
};

TEST_F(PackagesWorld, TheCdnServesThePackagesLikeItsFiles) {
  for (const char* name : {"vantorix-setup", "velmora-setup", "runtime-setup", "lumo-setup"}) {
    std::string bytes = ReadFile(BinPath(name));
    ASSERT_FALSE(bytes.empty()) << name;
    // The whole file comes from the world server at index 1 and the part from the default server,
    // so both serve the packages. "100-199" is inclusive: 100 bytes from offset 100.
    Answer whole = Get(world_.HttpUrl(std::string("/packages/") + name, 1));
    EXPECT_EQ(whole.status, 200) << name;
    EXPECT_TRUE(whole.body == bytes) << name;
    Answer part = Get(world_.HttpUrl(std::string("/packages/") + name), "100-199");
    EXPECT_EQ(part.status, 206) << name;
    EXPECT_TRUE(part.body == bytes.substr(100, 100)) << name;
  }
  // Faults and the journal are the CDN's own.
  ASSERT_TRUE(world_.AddFault(R"({"file": "vantorix-setup", "fault": "status", "code": 503,
                                  "times": 1})"));
  // With times 1, only this request gets the 503, and the journal's last entry records it.
  EXPECT_EQ(Get(world_.HttpUrl("/packages/vantorix-setup")).status, 503);
  std::vector<WorldRequest> journal = world_.Journal("vantorix-setup");
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back().status, 503);
  // Only the packages: nothing else of their folder.
  for (const char* other : {"qel-res", "Vantorix", "..", "xml"})
    EXPECT_EQ(Get(world_.HttpUrl(std::string("/packages/") + other)).status, 404) << other;
}

TEST_F(PackagesWorld, TheRuntimeDocumentOffersThePackagesStaticallyAndFromTheService) {
  std::string main = ReadFile(BinPath("vantorix-setup"));
  std::string bound = ReadFile(BinPath("velmora-setup"));
  std::string version;
  ASSERT_TRUE(GetFileVersionText(BinPath("vantorix-setup"), &version));
  // The static document and the service must offer the same package URL, version, digests and
  // sizes.
  for (const char* mode : {"static", "service"}) {
    SCOPED_TRACE(mode);
    ProductConfig config;
    ASSERT_TRUE(Configure(mode, &config));
    EXPECT_EQ(config.Downurl.Url, world_.HttpUrl("/packages/vantorix-setup"));
    RuntimeConfig runtime = Fetch(&config);

    EXPECT_EQ(runtime.version, version);
    EXPECT_EQ(runtime.download_url, world_.HttpUrl("/packages/vantorix-setup"));
    // The document offers the same package for both architectures, so the x64 URL and md5_64 match
    // the main ones.
    EXPECT_EQ(runtime.download_url_x64, runtime.download_url);
    EXPECT_EQ(runtime.md5, Md5Of(main));
    EXPECT_EQ(runtime.md5_64, Md5Of(main));
    EXPECT_EQ(runtime.filesize, std::to_string(main.size()));
    const DependentItem* item = Bound(config, "6021");
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->ProductName, "Velmora");
    EXPECT_EQ(item->Url_Down, world_.HttpUrl("/packages/velmora-setup"));
    EXPECT_EQ(item->md5, Md5Of(bound));
    EXPECT_EQ(item->filesize, std::to_string(bound.size()));
  }
  // Where each was asked.
  EXPECT_EQ(world_.Journal("xml/vantorix_demo.xml").size(), 1u);
  std::vector<ServiceRequest> asked = service_.Journal();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].path, "/rest/v2/downloader/runtime/");
  EXPECT_EQ(ServiceWorld::QueryValue(asked[0].query, "product_id"), "5793");
}

TEST_F(PackagesWorld, TheRuntimeAndTheCompanionAreOfferedWhenAskedFor) {
  ProductConfig plain;
  ASSERT_TRUE(Configure("static", &plain));
  RuntimeConfig runtime = Fetch(&plain);
  // Without options, there is no runtime minimum, no runtime URL and no companion 10819.
  EXPECT_EQ(runtime.netfx_minver, "");
  EXPECT_EQ(runtime.netfxlite_url, "");
  EXPECT_EQ(Bound(plain, "10819"), nullptr);
  // The installer trusts the world's CA: the runtime comes over HTTPS.
  EXPECT_EQ(endpoints_.ca_bundle, world_.ca());

  const struct Case {
    std::vector<std::string> options;
    const char* minver;
    bool companion;
  } cases[] = {
      {{"--with-runtime", "--with-companion"}, "4.5", true},
      {{"--with-runtime", "--runtime-min", "2.0"}, "2.0", false},
      {{"--with-companion"}, "", true},
  };
  std::string lumo = ReadFile(BinPath("lumo-setup"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.minver);
    ProductConfig config;
    ASSERT_TRUE(Configure("static", &config, c.options));
    runtime = Fetch(&config);
    EXPECT_EQ(runtime.netfx_minver, c.minver);
    // A runtime URL, over HTTPS by IP, appears only when a minimum version is set; bound product
    // 6021 is there in every case.
    EXPECT_EQ(runtime.netfxlite_url,
              *c.minver ? world_.HttpsIpUrl("/packages/runtime-setup") : std::string());
    EXPECT_NE(Bound(config, "6021"), nullptr);
    const DependentItem* companion = Bound(config, "10819");
    ASSERT_EQ(companion != nullptr, c.companion);
    if (companion) {
      EXPECT_EQ(companion->ProductName, "Halvern Lumo Center");
      EXPECT_EQ(companion->ForkInstall, "1");
      EXPECT_EQ(companion->Url_Down, world_.HttpUrl("/packages/lumo-setup"));
      EXPECT_EQ(companion->md5, Md5Of(lumo));
    }
  }
  // They choose the static document, so the service cannot offer them.
  ProgramEnd refused =
      RunProgram({QEL_CONFIGURE_INSTALLER, "--runtime", "service", "--with-runtime",
                  getenv("QEL_WORLD_STATE"), BinPath("qel-installer"), box_.Path("/refused")});
  EXPECT_NE(refused.status, 0);
}

TEST_F(PackagesWorld, OverridesChangeTheDocumentUntilCleared) {
  ProductConfig config;  // each fetch below starts from it
  ASSERT_TRUE(Configure("static", &config));
  ProductConfig first = config;
  std::string real = Fetch(&first).md5;
  ASSERT_EQ(real.size(), 32u);

  std::string zeros(32, '0');
  // The overrides set md5 to zeros, drop filesize and change the bound product's md5 to "AB";
  // md5_64 keeps its real value because it is a separate key.
  Runtime("", R"({"md5": ")" + zeros + R"(", "filesize": null, "bind": {"md5": "AB"}})");
  ProductConfig changed = config;
  RuntimeConfig runtime = Fetch(&changed);
  EXPECT_EQ(runtime.md5, zeros);
  EXPECT_EQ(runtime.md5_64, real);  // a key of its own
  EXPECT_EQ(runtime.filesize, "");  // left out
  ASSERT_NE(Bound(changed, "6021"), nullptr);
  EXPECT_EQ(Bound(changed, "6021")->md5, "AB");

  // A null bind removes bound product 6021 from the document.
  Runtime("", R"({"bind": null})");
  ProductConfig unbound = config;
  Fetch(&unbound);
  EXPECT_EQ(Bound(unbound, "6021"), nullptr);

  // After clear, the real md5 and the bound product come back.
  Runtime("clear", "{}");
  ProductConfig cleared = config;
  EXPECT_EQ(Fetch(&cleared).md5, real);
  EXPECT_NE(Bound(cleared, "6021"), nullptr);
}

}  // namespace
