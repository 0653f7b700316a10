/*
 * Checks BridgeReply, which reads a page's open-browser request, adds a _t time parameter to the
 * address, passes only web addresses to the opener callback and returns one of three fixed reply
 * texts. Each case records what reached the opener, so it can confirm that refused addresses never
 * reach it. A separate test checks that a refused address is logged on one line.
 */
#include "ui/bridge_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/log_watch.h"

namespace {

// A fixed timestamp makes the added _t parameter predictable.
constexpr int64_t kNow = 1700000000;

// A request as a page sends it, for the address `url`.
std::string OpenRequest(const std::string& url) {
  return R"({"action":"HV_APP_OPEN_BROWSER","mode":"h5_to_app","session_id":"1234567",)"
         R"("version":"1.0","params":{"url":")" +
         url + R"("}})";
}

// The fixed replies: success, a failed or refused open, and a request that is not this action in
// h5_to_app mode.
constexpr char kOk[] =
    R"({"status":200,"msg":"","sesssion_id":"1234567","action":"HV_APP_OPEN_BROWSER","result":"ok"})";
constexpr char kFailed[] =
    R"({"status":500,"msg":"","sesssion_id":"1234567","action":"HV_APP_OPEN_BROWSER","result":"open url err"})";
constexpr char kUnsupported[] =
    R"({"status":404,"msg":"","sesssion_id":"1234567","action":"HV_APP_OPEN_BROWSER","result":"unsupported method"})";

}  // namespace

// _t is joined with ? when the address has no query and with & when it has one. Action and mode
// must both appear, written with no blank after the colon. A missing or unterminated url gives the
// failure reply, and only the first url key is used.
TEST(BridgeReplyTest, RepliesWithTheExactTextsAndOpensOnlyWebAddresses) {
  struct Case {
    const char* what;
    std::string request;
    bool opens;         // what the opener answers
    std::string reply;  // expected
    std::string opened;
  } cases[] = {
      {"no query yet", OpenRequest("http://pages.example/new"), true, kOk,
       "http://pages.example/new?_t=1700000000"},
      {"a query already", OpenRequest("https://pages.example/new?from=banner"), true, kOk,
       "https://pages.example/new?from=banner&_t=1700000000"},
      {"the opener fails", OpenRequest("http://pages.example/"), false, kFailed,
       "http://pages.example/?_t=1700000000"},
      {"action without mode",
       R"({"action":"HV_APP_OPEN_BROWSER","params":{"url":"http://pages.example/"}})", true,
       kUnsupported, ""},
      {"mode without action", R"({"mode":"h5_to_app","params":{"url":"http://pages.example/"}})",
       true, kUnsupported, ""},
      {"a blank after the colon",
       R"({"action": "HV_APP_OPEN_BROWSER","mode":"h5_to_app","url":"http://pages.example/"})",
       true, kUnsupported, ""},
      {"another action", R"({"action":"HV_APP_CLOSE","mode":"h5_to_app"})", true, kUnsupported, ""},
      {"no url key: only the time parameter, not an address",
       R"({"action":"HV_APP_OPEN_BROWSER","mode":"h5_to_app"})", true, kFailed, ""},
      {"no closing quote", R"({"action":"HV_APP_OPEN_BROWSER","mode":"h5_to_app","url":"http://x)",
       true, kFailed, ""},
      {"a local file", OpenRequest("file:///etc/passwd"), true, kFailed, ""},
      {"a script address", OpenRequest("javascript:alert(1)"), true, kFailed, ""},
      {"an option for the opener", OpenRequest("--help"), true, kFailed, ""},
      {"a blank inside", OpenRequest("http://pages.example/a b"), true, kFailed, ""},
      {"a NUL inside", OpenRequest(std::string("http://pages.example/\0file:///etc/passwd", 40)),
       true, kFailed, ""},
      {"the first url key counts",
       R"({"action":"HV_APP_OPEN_BROWSER","mode":"h5_to_app","url":"http://a.example/","url":"file:///x"})",
       true, kOk, "http://a.example/?_t=1700000000"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> opened;
    // The opener records each address and answers as the case says. It is called at most once,
    // with the timestamped address, and a false answer still gives the failure reply.
    std::string reply = BridgeReply(c.request, kNow, [&](const std::string& url) {
      opened.push_back(url);
      return c.opens;
    });
    EXPECT_EQ(reply, c.reply) << c.what;
    EXPECT_EQ(opened,
              c.opened.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.opened})
        << c.what;
  }
  // A null opener gives the failure reply.
  EXPECT_EQ(BridgeReply(OpenRequest("http://pages.example/"), kNow, nullptr), kFailed);
}

TEST(BridgeReplyTest, ARefusedAddressIsLoggedOnOneLine) {
  LogWatch log;
  log.Start("bridge_reply_test");
  // A length of 25 keeps the embedded NUL and the trailing y in the address.
  std::string request = OpenRequest(std::string("file:///x\n[INFO] forged\0y", 25));
  EXPECT_EQ(BridgeReply(request, kNow, [](const std::string&) { return true; }), kFailed);
  // The refused address is logged with _t already added and with the newline and NUL escaped as
  // \x0A and \x00, so the embedded [INFO] text cannot start a log line of its own.
  EXPECT_TRUE(
      log.Contains("[WARN] HVClientFunction, refused url=[file:///x\\x0A[INFO] forged\\x00y?_t="
                   "1700000000]"))
      << log.NewLines();
}

TEST(BridgeReplyTest, TheShowNoticeIsTheExactText) {
  // The notice must match byte for byte.
  EXPECT_STREQ(
      kBannerShowNotice,
      R"({"action":"HV_APP_SHOW_CONTENT","mode":"app_no_resp","session_id":"1234567","version":"1.0","params":{}})");
}
