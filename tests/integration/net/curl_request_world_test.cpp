/*
 * Exercises GetRemoteFileSize, CurlRequest and the form-data uploads against a test world, a
 * server that serves files, redirects, echoes requests, injects faults and keeps a per-file
 * journal of the requests it answered. The fixture trusts only the world's CA and gives each test
 * its own file name. It clears that file's journal before and after the test, so counts reflect
 * only the current test. Default TlsSettings stand for libcurl's own trust store, which rejects
 * the world's certificate. Failures surface as a zero size, an empty body, or a libcurl code in
 * the status out-parameter.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "net/curl_request.h"
#include "net/curl_setup.h"
#include "net/remote_size.h"
#include "support/listener.h"
#include "support/temp_dir.h"
#include "support/world.h"

namespace ns_Drav {
namespace {

class CurlRequestWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // Without a loaded world every request would fail, so the test stops here.
    ASSERT_TRUE(world_.Load(&error)) << error;
    tls_.caBundle = world_.ca();
    name_ = WorldFileName();
    // Clearing first keeps journal counts from including an earlier run with the same name.
    world_.Clear(name_);
  }

  void TearDown() override {
    world_.Clear(name_);
    // Removes the file MakeFile or WriteFile placed under the world's root.
    unlink((world_.root() + name_).c_str());
  }

  // The journal once the server has finished `count` answers.
  std::vector<WorldRequest> JournalOf(size_t count) {
    std::vector<WorldRequest> journal;
    // The server may record an answer after the client has returned. This polls up to 100 times at
    // 50 ms, about 5 s, and returns whatever it has, so callers must still check the size.
    for (int i = 0; i < 100; ++i) {
      journal = world_.Journal(name_);
      if (journal.size() >= count)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return journal;
  }

  TestWorld world_;
  TlsSettings tls_;  // the world's CA
  std::string name_;
  TempDir dir_;
};

TEST_F(CurlRequestWorld, RemoteSizeComesFromTheHeadersOfTheFinalResponse) {
  world_.MakeFile(name_, 123457);
  EXPECT_EQ(GetRemoteFileSize(tls_, world_.HttpUrl("/files/" + name_), ""), 123457);
  // Three redirects are followed, and the size comes from the final response.
  EXPECT_EQ(GetRemoteFileSize(tls_, world_.HttpUrl("/redirect/3/" + name_), ""), 123457);
  EXPECT_EQ(GetRemoteFileSize(tls_, world_.HttpUrl("/files/no-such-file.bin"), ""), 0);
  std::vector<WorldRequest> journal = JournalOf(2);
  // Only the two lookups of name_ appear; the third request was for another file. The first is a
  // HEAD over HTTP/1.1.
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].method, "HEAD");
  EXPECT_EQ(journal[0].version, "HTTP/1.1");
}

TEST_F(CurlRequestWorld, RemoteSizeFallsBackToAGetThatStopsAtItsHeaders) {
  // The HEAD answer lacks Content-Length, which forces a GET. At 262144 bytes a second the 8 MiB
  // file would take 32 s to send.
  world_.MakeFile(name_, 8 * 1024 * 1024);
  world_.AddFault(R"({"file": ")" + name_ + R"(", "fault": "head_no_length"})");
  world_.AddFault(R"({"file": ")" + name_ + R"(", "fault": "rate", "bytes_per_second": 262144})");
  EXPECT_EQ(GetRemoteFileSize(tls_, world_.HttpUrl("/files/" + name_), ""), 8 * 1024 * 1024);
  std::vector<WorldRequest> journal = JournalOf(2);
  ASSERT_EQ(journal.size(), 2u);
  EXPECT_EQ(journal[0].method, "HEAD");
  EXPECT_EQ(journal[1].method, "GET");
  // The package was not pulled: the server saw the client go after a
  // chunk or two.
  EXPECT_LT(journal[1].sent, 1024 * 1024);
}

TEST_F(CurlRequestWorld, RemoteSizeIsNeverReadFromTheBody) {
  // The body imitates a response claiming Content-Length 7. The real length is 17 + 19 + 2 = 38
  // bytes, and 38 is what must come back.
  std::string body = "HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\n";
  WriteFile(world_.root() + name_, body);
  world_.AddFault(R"({"file": ")" + name_ + R"(", "fault": "head_no_length"})");
  EXPECT_EQ(GetRemoteFileSize(tls_, world_.HttpUrl("/files/" + name_), ""),
            static_cast<int64_t>(body.size()));
}

TEST_F(CurlRequestWorld, RemoteSizeNeedsTheExactHeaderName) {
  world_.MakeFile(name_, 5000);
  // With "content-length" in lower case the size is not found, so the header match is
  // case-sensitive.
  world_.AddFault(R"({"file": ")" + name_ + R"(", "fault": "lower_case_headers"})");
  EXPECT_EQ(GetRemoteFileSize(tls_, world_.HttpUrl("/files/" + name_), ""), 0);
}

TEST_F(CurlRequestWorld, RemoteSizeAboveFourGiB) {
  world_.MakeFile(name_, 1000);
  // 5 GiB + 123 = 5368709243, beyond 32 bits. The size fault makes the server advertise it over a
  // 1000-byte file.
  int64_t size = (5LL << 30) + 123;
  world_.AddFault(R"({"file": ")" + name_ + R"(", "fault": "size", "size": )" +
                  std::to_string(size) + "}");
  EXPECT_EQ(GetRemoteFileSize(tls_, world_.HttpUrl("/files/" + name_), ""), size);
}

TEST_F(CurlRequestWorld, RemoteSizeOfAnAddressIsAskedInTheHostsName) {
  world_.MakeFile(name_, 1000);
  // Index 1 picks the world's second address. The third argument of GetRemoteFileSize is the name
  // the certificate is checked against.
  std::string url = world_.HttpsIpUrl("/files/" + name_, 1);
  // The certificate is checked for the host name, and it names this host.
  EXPECT_EQ(GetRemoteFileSize(tls_, url, world_.host()), 1000);
  EXPECT_EQ(GetRemoteFileSize(tls_, url, "other.example"), 0);
  // The journal shows the request really went to addresses()[1].
  EXPECT_EQ(world_.Journal(name_).front().address, world_.addresses()[1]);
  // libcurl's own CA bundle does not know the test CA.
  EXPECT_EQ(GetRemoteFileSize(TlsSettings(), url, world_.host()), 0);
}

TEST_F(CurlRequestWorld, RequestsVerifyEveryHttpsPeerWhateverTheSchemesCase) {
  std::string url = world_.HttpsIpUrl("/__world/ping");
  // Turns "https" into "HTTPS", so verification must not depend on the scheme's case.
  url.replace(0, 5, "HTTPS");
  int status = -1;
  EXPECT_EQ(CurlRequest(tls_, kRequestGet, url, {}, true, false, "", &status, 10),
            "{\"ok\": true}");
  // Success leaves status 0, while a failure leaves the libcurl code.
  EXPECT_EQ(status, 0);
  CurlRequest(TlsSettings(), kRequestGet, url, {}, true, false, "", &status, 10);
  EXPECT_EQ(status, CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(CurlRequestWorld, RequestBodyLosesItsCrLfPairsButNotItsZeroBytes) {
  // The file is 8 bytes: a, CR, LF, b, NUL, c, CR, LF.
  WriteFile(world_.root() + name_, std::string("a\r\nb\0c\r\n", 8));
  std::string url = world_.HttpUrl("/files/" + name_);
  int status = -1;
  // Each CRLF pair is stripped from the returned body, but the NUL stays, giving 4 bytes.
  EXPECT_EQ(CurlRequest(tls_, kRequestGet, url, {}, true, false, "", &status, 10),
            std::string("ab\0c", 4));
  // The sixth argument asks for the status line and headers in front of the body.
  std::string with_headers = CurlRequest(tls_, kRequestGet, url, {}, true, true, "", &status, 10);
  EXPECT_EQ(with_headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
  // Content-Length 8 shows the server sent every byte, so the stripping happens in the client.
  EXPECT_NE(with_headers.find("Content-Length: 8\r\n"), std::string::npos);
  EXPECT_EQ(with_headers.substr(with_headers.size() - 4), std::string("ab\0c", 4));
  // A HEAD returns an empty string with status 0, and the journal records it as HEAD.
  EXPECT_EQ(CurlRequest(tls_, kRequestHead, url, {}, true, false, "", &status, 10), "");
  EXPECT_EQ(status, 0);
  EXPECT_EQ(world_.Journal(name_).back().method, "HEAD");
}

TEST_F(CurlRequestWorld, RequestPostsItsBodyWithItsHeaders) {
  int status = -1;
  std::string echo = CurlRequest(tls_, kRequestPost, world_.HttpUrl("/__world/echo"),
                                 {"X-Client-Sn: {abc}", "Content-Type: application/json"}, true,
                                 false, "{\"k\": 1}", &status, 10);
  EXPECT_EQ(status, 0);
  EXPECT_NE(echo.find("X-Client-Sn: {abc}"), std::string::npos) << echo;
  // 8 is the length of {"k": 1}, which the echo shows at the end of the request.
  EXPECT_NE(echo.find("Content-Length: 8"), std::string::npos) << echo;
  EXPECT_EQ(echo.substr(echo.size() - 8), "{\"k\": 1}");
  // A refused connection comes back as libcurl's code.
  CurlRequest(tls_, kRequestGet, "http://127.0.0.1:1/", {}, true, false, "", &status, 5);
  EXPECT_EQ(status, CURLE_COULDNT_CONNECT);
}

TEST_F(CurlRequestWorld, FormDataUploadsOneFilePartOverVerifiedTls) {
  std::string file = dir_.path() + "report.zip";
  WriteFile(file, "zip bytes here");
  int status = -1;
  std::string echo =
      CurlFormDataRequest(tls_, world_.HttpsIpUrl("/__world/echo"), {"X-Test: 1"}, file, &status);
  EXPECT_EQ(status, 0);
  EXPECT_NE(echo.find("multipart/form-data"), std::string::npos) << echo;
  EXPECT_NE(echo.find("name=\"file\""), std::string::npos) << echo;
  EXPECT_NE(echo.find("zip bytes here"), std::string::npos) << echo;
  CurlFormDataRequest(TlsSettings(), world_.HttpsIpUrl("/__world/echo"), {}, file, &status);
  EXPECT_EQ(status, CURLE_PEER_FAILED_VERIFICATION);

  // The same part from memory, under the name the caller gives.
  status = -1;
  echo = CurlFormDataBytes(tls_, world_.HttpsIpUrl("/__world/echo"), {"X-Test: 1"}, "hvQEL.log",
                           std::string("log\0bytes", 9), &status);
  EXPECT_EQ(status, 0);
  // The in-memory part keeps the caller's file name and its 9 bytes, including the NUL.
  EXPECT_NE(echo.find("name=\"file\"; filename=\"hvQEL.log\""), std::string::npos) << echo;
  EXPECT_NE(echo.find(std::string("log\0bytes", 9)), std::string::npos) << echo;
  CurlFormDataBytes(TlsSettings(), world_.HttpsIpUrl("/__world/echo"), {}, "a", "b", &status);
  EXPECT_EQ(status, CURLE_PEER_FAILED_VERIFICATION);
}

TEST_F(CurlRequestWorld, OnlyHttpAndHttpsAreFetchedAndRedirectsStopAtTwenty) {
  world_.MakeFile(name_, 1000);
  // Listener counts connections to a local port, proving the rejected schemes never reach the
  // network.
  Listener local;
  ASSERT_GT(local.port(), 0);
  std::string at = "127.0.0.1:" + std::to_string(local.port());
  std::string file = dir_.path() + "report.zip";
  WriteFile(file, "zip");
  struct Case {
    std::string url;
    int code;
    // /ftp/ is answered once with a redirect to ftp, which is then refused. /loop/ is answered 21
    // times: the first request plus 20 followed redirects before the limit trips.
    size_t answers;  // what the world answered per request
  } cases[] = {
      {"gopher://" + at + "/_GET%20/%0D%0A", CURLE_UNSUPPORTED_PROTOCOL, 0},
      {"dict://" + at + "/d:word", CURLE_UNSUPPORTED_PROTOCOL, 0},
      {"ftp://" + at + "/files/" + name_, CURLE_UNSUPPORTED_PROTOCOL, 0},
      {"FILE:///etc/passwd", CURLE_UNSUPPORTED_PROTOCOL, 0},
      {world_.HttpUrl("/ftp/" + name_), CURLE_UNSUPPORTED_PROTOCOL, 1},
      {world_.HttpUrl("/loop/" + name_), CURLE_TOO_MANY_REDIRECTS, 21},
  };
  for (const Case& c : cases) {
    // Cleared per case so that the answer count belongs to this URL alone.
    world_.Clear(name_);
    int status = -1;
    EXPECT_EQ(CurlRequest(tls_, kRequestGet, c.url, {}, true, false, "", &status, 10), "") << c.url;
    EXPECT_EQ(status, c.code) << c.url;
    EXPECT_EQ(world_.Journal(name_).size(), c.answers) << c.url;
    status = -1;
    CurlFormDataRequest(tls_, c.url, {}, file, &status);
    EXPECT_EQ(status, c.code) << c.url;
    // All three entry points apply the same scheme and redirect rules.
    EXPECT_EQ(GetRemoteFileSize(tls_, c.url, ""), 0) << c.url;
  }
  EXPECT_EQ(local.Accepted(), 0);  // nothing reached the local port
}

}  // namespace
}  // namespace ns_Drav
