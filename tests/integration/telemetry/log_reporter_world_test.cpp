/*
 * Tests for CLogReporter and AutoReportErrorLog against the report world. SendLogs uploads each
 * log file that exists in the private folder as a multipart post: the own log, the installer log
 * and its sub-package logs. Each upload goes first under /primary and, on code 1, under
 * /secondary. It then posts the whitelist and a report listing the uploaded files with their size
 * and sha256. The tests check that failed uploads drop out of the report, that without a token
 * nothing is sent, and that only regular files directly inside the private folder are read.
 */
#include <sys/stat.h>

#include "foundation/digest.h"
#include "reports_world_test.h"
#include "telemetry/auto_report.h"
#include "telemetry/log_reporter.h"

namespace {

// The fixture's helpers Private, Requests and kLogUpload come from ReportsWorldTest.
class LogReporterWorld : public ReportsWorldTest {};

TEST_F(LogReporterWorld, UploadsTheLogsThatExistInOrderThenReportsThem) {
  WriteFile(Private("hvQEL.log"), "own log\n");
  WriteFile(Private("QEL-7.log"), "installer log\n");
  // There is no SubPack2 file, so it is skipped, and SubPack3 is still sent.
  WriteFile(Private("QEL-7.SubPack1.log"), "first sub-package\n");
  // The length is given because the embedded NUL would otherwise end the string after the five
  // bytes of "third".
  const std::string binary("third\0sub-package\xff", 18);
  WriteFile(Private("QEL-7.SubPack3.log"), binary);
  CLogReporter reporter(context_);
  // This sets only the X-Prod-Ver header of the uploads; the whitelist and the report still carry
  // 2.3.4.5.
  reporter.SetProductVersion("9.8.7.6");
  // The remark appears in the report body.
  reporter.SetRemark("disk full");
  EXPECT_TRUE(reporter.SendLogs(Private("QEL-7.log")));

  std::vector<ServiceRequest> uploads = Requests(kLogUpload);
  // One upload for each of the four existing files.
  ASSERT_EQ(uploads.size(), 4u);
  for (const ServiceRequest& upload : uploads) {
    EXPECT_EQ(upload.path, "/primary" + kLogUpload);
    EXPECT_EQ(upload.Header("Authorization").rfind("Bearer " + TokenPrefix(), 0), 0u);
    EXPECT_EQ(upload.Header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u);
    std::vector<std::string> x_headers = {
        "X-App-Key: c32b694858a2afedfdbf856f.demo",
        "X-Client-Type: 1",
        "X-Lang: en-us",
        "X-Client-Sn: {0A1B2C3D-SIGN}",
        "X-Prod-Id: 14424",
        "X-Prod-Ver: 9.8.7.6",
    };
    // HeaderLines("X-") lists the X- headers in the order they were sent.
    EXPECT_EQ(upload.HeaderLines("X-"), x_headers);
  }

  std::vector<ServiceRequest> whitelist = Requests("/v1/product/logs/whitelist");
  ASSERT_EQ(whitelist.size(), 1u);
  EXPECT_EQ(whitelist[0].body,
            R"({"client_sign":"{0A1B2C3D-SIGN}","pid":14424,"version":"2.3.4.5"})");
  EXPECT_EQ(whitelist[0].Header("Content-Type"), "application/json");

  std::vector<ServiceRequest> report = Requests("/v1/product/logs/report");
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(report[0].body.rfind(R"({"client_sign":"{0A1B2C3D-SIGN}","pid":14424,)"
                                 R"("version":"2.3.4.5","type":2,"remark":"disk full","files":[)",
                                 0),
            0u)
      << report[0].body;
  std::vector<std::string> names = {"hvQEL.log", "QEL-7.log", "QEL-7.SubPack1.log",
                                    "QEL-7.SubPack3.log"};
  // The report lists files in upload order: own log, installer log, then sub-packages.
  EXPECT_EQ(FileNames(report[0].body, "files"), names);
  // The bytes arrived whole, binary ones too.
  CJsonObject body(report[0].body);
  std::string digest;
  int32_t size = 0;
  body.Child("files").Child(3).GetMember("sha256", digest);
  body.Child("files").Child(3).GetMember("size", size);
  EXPECT_EQ(size, static_cast<int32_t>(binary.size()));
  // The fourth file's size and digest match the 18 bytes, so the NUL and 0xff survived the upload.
  EXPECT_EQ(digest, Sha256Hex(binary));
  EXPECT_EQ(NewLog().find(TokenPrefix()), std::string::npos) << "a token reached the log";
}

TEST_F(LogReporterWorld, AutomaticReportSendsTheInstallerLogOnlyForInstallFailures) {
  WriteFile(Private("hvQEL.log"), "own log\n");
  WriteFile(Private("QEL-9.log"), "installer log\n");
  struct Case {
    // with_installer_log decides whether the installer log is sent along with the own log.
    bool with_installer_log;
    std::vector<std::string> names;
  } cases[] = {
      {false, {"hvQEL.log"}},
      {true, {"hvQEL.log", "QEL-9.log"}},
  };
  for (const Case& c : cases) {
    // Clear resets the journal, so each case counts only its own uploads.
    service_.Clear();
    EXPECT_TRUE(
        AutoReportErrorLog(context_, c.with_installer_log, "", Private("QEL-9.log"), "5.0.0.1"));
    std::vector<ServiceRequest> uploads = Requests(kLogUpload);
    ASSERT_EQ(uploads.size(), c.names.size());
    EXPECT_EQ(uploads[0].Header("X-Prod-Ver"), "5.0.0.1");
    std::vector<ServiceRequest> report = Requests("/v1/product/logs/report");
    ASSERT_EQ(report.size(), 1u);
    EXPECT_EQ(FileNames(report[0].body, "files"), c.names);
    EXPECT_EQ(report[0].body.find("remark"), std::string::npos) << report[0].body;
  }
  EXPECT_TRUE(Logged("[INFO] auto report error log, remark=[]."));
  EXPECT_TRUE(Logged("[INFO] auto report error log, result=[1]."));
}

TEST_F(LogReporterWorld, WithoutAServerVersionTheUploadsCarryTheOwnVersion) {
  WriteFile(Private("hvQEL.log"), "own log\n");
  // With an empty installer path and version, only the own log goes out and X-Prod-Ver falls back
  // to 2.3.4.5.
  EXPECT_TRUE(AutoReportErrorLog(context_, false, "download 28", "", ""));
  std::vector<ServiceRequest> uploads = Requests(kLogUpload);
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].Header("X-Prod-Ver"), "2.3.4.5");
  EXPECT_TRUE(Logged("[INFO] auto report error log, remark=[download 28]."));
}

TEST_F(LogReporterWorld, EachUploadMovesToTheSecondaryWhenThePrimaryAnswersCodeOne) {
  // The primary answers code 1 to every upload.
  ASSERT_TRUE(service_.Answer("/primary" + kLogUpload, R"("json": {"code": 1, "msg": "busy"})"));
  WriteFile(Private("hvQEL.log"), "own log\n");
  WriteFile(Private("QEL-3.log"), "installer log\n");
  CLogReporter reporter(context_);
  EXPECT_TRUE(reporter.SendLogs(Private("QEL-3.log")));

  std::vector<std::string> paths;
  for (const ServiceRequest& r : Requests(kLogUpload))
    paths.push_back(r.path);
  std::vector<std::string> expected = {"/primary" + kLogUpload, "/secondary" + kLogUpload,
                                       "/primary" + kLogUpload, "/secondary" + kLogUpload};
  // Each upload starts again at the primary, so switching for one file does not carry over to the
  // next.
  EXPECT_EQ(paths, expected);
  EXPECT_TRUE(Logged("[WARN] switch host domain."));
  std::vector<ServiceRequest> report = Requests("/v1/product/logs/report");
  ASSERT_EQ(report.size(), 1u);
  EXPECT_EQ(FileNames(report[0].body, "files"),
            (std::vector<std::string>{"hvQEL.log", "QEL-3.log"}));
}

TEST_F(LogReporterWorld, WithoutATokenNothingIsUploaded) {
  // Both token paths refuse.
  for (const char* base : {"/primary", "/secondary"})
    ASSERT_TRUE(service_.Answer(std::string(base) + "/v3/user/client/token",
                                R"("json": {"code": 401, "msg": "invalid client"})"));
  WriteFile(Private("hvQEL.log"), "own log\n");
  CLogReporter reporter(context_);
  // It fails before anything is sent: no uploads and no report.
  EXPECT_FALSE(reporter.SendLogs(""));
  EXPECT_TRUE(Requests(kLogUpload).empty());
  EXPECT_TRUE(Requests("/v1/product/logs/report").empty());
  EXPECT_TRUE(Logged("[ERROR] send file failed! not init."));
}

TEST_F(LogReporterWorld, FailedUploadsAreLeftOutAndNoneLeavesNoReport) {
  WriteFile(Private("hvQEL.log"), "own log\n");
  WriteFile(Private("QEL-4.log"), "installer log\n");
  // The first upload fails at both bases, the second gets through.
  for (const char* base : {"/primary", "/secondary"})
    ASSERT_TRUE(service_.Answer(std::string(base) + kLogUpload,
                                R"("json": {"code": 413, "msg": "too large"}, "times": 1)"));
  // "times": 1 on each base makes hvQEL.log fail at both, and QEL-4.log then gets through.
  CLogReporter reporter(context_);
  EXPECT_TRUE(reporter.SendLogs(Private("QEL-4.log")));
  EXPECT_TRUE(Logged(R"([ERROR] upload log, result=[{"code":413,"msg":"too large"}])"));
  std::vector<ServiceRequest> report = Requests("/v1/product/logs/report");
  ASSERT_EQ(report.size(), 1u);
  // Only the file that got through is listed.
  EXPECT_EQ(FileNames(report[0].body, "files"), std::vector<std::string>{"QEL-4.log"});

  service_.Clear();
  for (const char* base : {"/primary", "/secondary"})
    ASSERT_TRUE(service_.Answer(std::string(base) + kLogUpload, R"("json": {"code": 413})"));
  // When no upload succeeds, SendLogs fails and sends neither the whitelist nor the report.
  CLogReporter none(context_);
  EXPECT_FALSE(none.SendLogs(Private("QEL-4.log")));
  EXPECT_TRUE(Requests("/v1/product/logs/whitelist").empty());
  EXPECT_TRUE(Requests("/v1/product/logs/report").empty());
}

TEST_F(LogReporterWorld, AFailingWhitelistIsOnlyLoggedAFailingReportIsAFailure) {
  WriteFile(Private("hvQEL.log"), "own log\n");
  for (const char* base : {"/primary", "/secondary"})
    ASSERT_TRUE(service_.Answer(std::string(base) + "/v1/product/logs/whitelist",
                                R"("json": {"code": 500})"));
  CLogReporter reporter(context_);
  // A whitelist refused at both bases is only logged, and SendLogs still succeeds.
  EXPECT_TRUE(reporter.SendLogs(""));
  EXPECT_TRUE(Logged("[ERROR] add white list failed! code=[500]."));

  for (const char* base : {"/primary", "/secondary"})
    ASSERT_TRUE(service_.Answer(std::string(base) + "/v1/product/logs/report",
                                R"("json": {"code": 7, "msg": "no"})"));
  CLogReporter failing(context_);
  // A report refused at both bases makes SendLogs fail.
  EXPECT_FALSE(failing.SendLogs(""));
  EXPECT_TRUE(Logged(R"([ERROR] log_reports failed! result=[{"code":7,"msg":"no"}])"));
}

// Only regular files right inside the private folder are read, through the
// descriptor that checked them; anything else is refused before a byte is
// sent.
TEST_F(LogReporterWorld, NothingButPrivateRegularFilesIsUploaded) {
  // A folder outside the private one, holding an unrelated file and a log with the installer's
  // name.
  TempDir outside;
  WriteFile(outside.path() + "secret.txt", "not a log\n");
  WriteFile(outside.path() + "QEL-1.log", "someone else's\n");
  ASSERT_EQ(mkdir(Private("sub").c_str(), 0700), 0);
  WriteFile(Private("sub/QEL-1.log"), "nested\n");
  // hvQEL.log is a link to a file outside, so even the own log is refused.
  ASSERT_EQ(symlink((outside.path() + "secret.txt").c_str(), Private("hvQEL.log").c_str()), 0);
  ASSERT_EQ(mkfifo(Private("QEL-2.log").c_str(), 0600), 0);
  ASSERT_EQ(mkdir(Private("QEL-5.log").c_str(), 0700), 0);
  WriteFile(Private("QEL-6.log"), "installer log\n");
  // QEL-7.log links to a regular private file and is still refused.
  ASSERT_EQ(symlink(Private("QEL-6.log").c_str(), Private("QEL-7.log").c_str()), 0);

  const std::string installer_logs[] = {
      outside.path() + "QEL-1.log",  // outside the folder
      Private("sub/QEL-1.log"),      // below it
      Private("../") + "QEL-1.log",  // climbing out
      Private("QEL-2.log"),          // a FIFO
      Private("QEL-5.log"),          // a folder
      Private("QEL-7.log"),          // a link, even to a private log
  };
  // A fresh reporter for each path, and every call must fail.
  for (const std::string& log : installer_logs) {
    CLogReporter reporter(context_);
    EXPECT_FALSE(reporter.SendLogs(log)) << log;
  }
  // Nothing reached the service for any of the six paths.
  EXPECT_TRUE(Requests(kLogUpload).empty());
  EXPECT_TRUE(Requests("/v1/product/logs/report").empty());
  // A path outside the folder gets the "not a private file" message, while a link or a non-regular
  // file inside it gets the plain "upload refused!".
  EXPECT_TRUE(Logged("[ERROR] upload refused, not a private file! path=[" + outside.path() +
                     "QEL-1.log]."));
  EXPECT_TRUE(Logged("[ERROR] upload refused! path=[" + Private("hvQEL.log") + "]"));
  EXPECT_TRUE(Logged("[ERROR] upload refused! path=[" + Private("QEL-2.log") + "]"));
}

}  // namespace
