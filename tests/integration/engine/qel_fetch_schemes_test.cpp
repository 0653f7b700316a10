// qel-fetch given addresses it must not fetch from: other schemes than http
// and https, a redirect to one, a redirect loop.
#include "engine/download_status.h"
#include "qel_fetch_world.h"
#include "support/listener.h"

namespace ns_Drav {
namespace {

TEST_F(QelFetchWorld, OtherSchemesAndRedirectLoopsEndWithAFailure) {
  world_.MakeFile(name_, 1000);
  Listener local;
  ASSERT_GT(local.port(), 0);
  std::string at = "127.0.0.1:" + std::to_string(local.port());
  struct Case {
    std::string url;
    const char* logged;
  } cases[] = {
      {"gopher://" + at + "/_" + name_, "curl_easy_perform failed! error=[1]["},
      {"dict://" + at + "/d:" + name_, "curl_easy_perform failed! error=[1]["},
      {world_.HttpUrl("/ftp/" + name_), "curl_easy_perform failed! error=[1]["},
      {world_.HttpUrl("/loop/" + name_), "curl_easy_perform failed! error=[47]["},
  };
  int run = 0;
  for (const Case& c : cases) {
    std::string log = dir_.path() + "fetch" + std::to_string(++run) + ".log";
    EXPECT_EQ(RunFetch({"--md5", std::string(32, 'A'), "--log", log, c.url, dir_.path() + "out"}),
              kStatusSiteInfoFailed)
        << c.url;
    EXPECT_NE(ReadFile(dir_.path() + "err.txt").find("status 5 (Get site information failed)"),
              std::string::npos)
        << c.url;
    EXPECT_NE(ReadFile(log).find(c.logged), std::string::npos) << c.url;
  }
  EXPECT_EQ(local.Accepted(), 0);  // no request of another scheme reached the local port
}

}  // namespace
}  // namespace ns_Drav
