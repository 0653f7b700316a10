// One download of a large file from the test world (testing/world), timed.
//
//   engine_download_bench --state STATE.json [--mib N] [--rate BYTES_PER_SECOND]
//                         [--no-md5] [--https] [--out FOLDER]
//
// Makes the file in the world's root when it is missing, switches the
// world's per-connection rate limit on when asked, downloads the file with
// CMultiDownloader as the installer does (24 connections, digest checked)
// and prints the times of the phases. bench/engine_download.sh runs it
// against a world of its own.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/download_status.h"
#include "engine/multi_downloader.h"
#include "foundation/digest.h"
#include "foundation/file_util.h"
#include "foundation/json_object.h"
#include "foundation/log.h"
#include "net/curl_request.h"
#include "net/curl_setup.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/log_system.h"

namespace {

using Clock = std::chrono::steady_clock;

// state must be given for ParseOptions to succeed; rate 0 leaves the world's limit off; out always
// ends in "/", because the download and both deletes join the file name straight onto it.
struct Options {
  std::string state;
  int64_t mib = 512;
  int64_t rate = 0;
  bool md5 = true;
  bool https = false;
  std::string out = "/tmp/qel-engine-bench/";
  std::string log;
};

// Walks the arguments once. A switch that takes a value consumes the next argument, and any
// unknown argument fails the whole parse, so main prints the usage.
bool ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Advances i past the value so the loop does not read it as a switch. A switch given last gets
    // "", so a trailing "--mib" gives 0 and the final check rejects it.
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--state")
      options->state = value();
    else if (arg == "--mib")
      options->mib = atoll(value().c_str());
    else if (arg == "--rate")
      options->rate = atoll(value().c_str());
    else if (arg == "--no-md5")
      options->md5 = false;
    else if (arg == "--https")
      options->https = true;
    else if (arg == "--out")
      options->out = value() + "/";
    else if (arg == "--log")
      options->log = value();
    else
      return false;
  }
  // Without a state file there is no world to read, and a size of zero or less would make no file.
  return !options->state.empty() && options->mib > 0;
}

// The status from ReadWholeFile is not looked at; callers judge the text itself, as main does by
// requiring a 32-character digest.
std::string ReadText(const std::string& path) {
  std::string text;
  ReadWholeFile(path, &text);
  return text;
}

// Pseudo-random bytes, so that nothing on the way can compress them.
std::string MakeFile(const std::string& path, int64_t size) {
  FILE* f = fopen(path.c_str(), "wb");
  if (!f)
    return "";
  // The digest is computed from the same bytes as they are written, so the file never has to be
  // read back.
  Digest md5(Digest::kMd5);
  std::vector<uint64_t> block(1 << 17);
  // Fixed seed with xor-shift steps: a given size always produces the same bytes.
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int64_t left = size; left > 0;) {
    for (uint64_t& word : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      word = x;
    }
    // Each pass fills 2^17 words, 1,048,576 bytes; the last pass is cut to what is left, so 512
    // MiB takes exactly 512 passes.
    size_t n = static_cast<size_t>(std::min<int64_t>(left, block.size() * 8));
    fwrite(block.data(), 1, n, f);
    md5.Update(block.data(), n);
    left -= static_cast<int64_t>(n);
  }
  fclose(f);
  return ToHex(md5.Final(), true);
}

// Times of the phases, taken from the download's events.
class Phases : public ns_Drav::IObserver {
 public:
  // Events come from the downloader while main waits, hence the lock. Each matching event
  // overwrites its time, so each field holds the last such event.
  void OnEvent(const ns_Drav::DownloadEvent& event) override {
    std::lock_guard<std::mutex> hold(lock_);
    Clock::time_point now = Clock::now();
    if (event.type == ns_Drav::kEventRetry)
      attempt_ = now;
    // Only the progress event whose count reaches the total ends the transfer phase.
    if (event.type == ns_Drav::kEventProgress && event.progress.downloaded == event.progress.total)
      received_ = now;
    if (event.type == ns_Drav::kEventFinished)
      finished_ = now;
  }
  // main reads these only after Wait returns. A phase whose event never came keeps a
  // default-constructed time point.
  Clock::time_point attempt_, received_, finished_;

 private:
  std::mutex lock_;
};

// Fractional seconds, negative when to is before from.
double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    fprintf(stderr,
            "usage: engine_download_bench --state STATE.json [--mib N] [--rate B/s] [--no-md5] "
            "[--https] [--out FOLDER] [--log FILE]\n");
    return 2;
  }
  CJsonObject state;
  if (!state.ParseText(ReadText(options.state))) {
    fprintf(stderr, "no world state in %s\n", options.state.c_str());
    return 1;
  }
  std::string root, ca;
  int32_t http_port = 0, https_port = 0;
  // The root folder served by the world, its CA bundle for HTTPS and the CDN role's two ports.
  state.GetMember("root", root);
  state.GetMember("ca", ca);
  state.Child("roles").Child("cdn").GetMember("http", http_port);
  state.Child("roles").Child("cdn").GetMember("https", https_port);
  std::string name = "bench-" + std::to_string(options.mib) + "MiB.bin";
  // --mib 512 gives 536,870,912 bytes and the name bench-512MiB.bin.
  int64_t size = options.mib * 1024 * 1024;
  std::string file = root + "/" + name;
  std::string md5_file = file + ".md5";
  std::string md5 = ReadText(md5_file);
  // The file is reused only when it has the asked size and a 32-character digest lies beside it;
  // otherwise both are written anew.
  if (GetFileSizeAt(file) != size || md5.size() != 32) {
    md5 = MakeFile(file, size);
    FILE* f = fopen(md5_file.c_str(), "wb");
    if (f) {
      fputs(md5.c_str(), f);
      fclose(f);
    }
  }

  ns_Drav::EngineContext context;
  context.tls.caBundle = ca;
  // World control requests always go to the HTTP port, even with --https; their status is not
  // checked.
  std::string base = "http://127.0.0.2:" + std::to_string(http_port);
  int status = 0;
  // Clears what an earlier run set on this file, so a run without --rate is not held to an old
  // limit.
  ns_Drav::CurlRequest(context.tls, ns_Drav::kRequestPost, base + "/__world/clear", {}, false,
                       false, "{\"file\": \"" + name + "\"}", &status, 10);
  // --rate 1000000 sends {"file": "bench-512MiB.bin", "fault": "rate", "bytes_per_second":
  // 1000000}.
  if (options.rate > 0) {
    ns_Drav::CurlRequest(context.tls, ns_Drav::kRequestPost, base + "/__world/faults", {}, false,
                         false,
                         "{\"file\": \"" + name +
                             "\", \"fault\": \"rate\", "
                             "\"bytes_per_second\": " +
                             std::to_string(options.rate) + "}",
                         &status, 10);
  }
  if (!options.log.empty())
    simpleLog::Create(options.log, RealLogSystem());
  std::string url = options.https
                        ? "https://127.0.0.2:" + std::to_string(https_port) + "/files/" + name
                        : base + "/files/" + name;
  // Any earlier copy is deleted so the download starts from nothing.
  CreateFolderChain(options.out);
  DeleteFile(options.out + name);

  Phases phases;
  ns_Drav::CMultiDownloader downloader(context);
  downloader.SetObserver(&phases);
  // Unless --no-md5, the digest is handed over and checking it is part of the measured time.
  if (options.md5)
    downloader.SetServerMd5(md5);
  Clock::time_point start = Clock::now();
  downloader.Download(1, url, options.out);
  downloader.Wait();
  // Measured to the finished event, not to Wait's return; 512 MiB in 4 s prints 128.0 MiB/s.
  double total = Seconds(start, phases.finished_);
  printf("%s %lld MiB, rate limit %s: status %d, %.2f s in all, %.1f MiB/s\n",
         options.https ? "https" : "http", static_cast<long long>(options.mib),
         options.rate > 0 ? (std::to_string(options.rate) + " B/s per connection").c_str() : "none",
         downloader.status(), total, static_cast<double>(options.mib) / total);
  // Start runs to the last retry event, transfer from there to full progress, flush and verify
  // from there to finish.
  printf("  start %.2f s, transfer %.2f s, flush and verify %.2f s\n",
         Seconds(start, phases.attempt_), Seconds(phases.attempt_, phases.received_),
         Seconds(phases.received_, phases.finished_));
  // Deleted again so the next run downloads in full.
  DeleteFile(options.out + name);
  return downloader.status() == ns_Drav::kStatusSuccess ? 0 : 1;
}
