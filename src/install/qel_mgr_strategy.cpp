// How the main package is fetched: the preheat probe and the slice
// strategy of the maker's service.
#include <cstdlib>

#include "foundation/log.h"
#include "install/qel_mgr.h"
#include "service/cdn_probe.h"

DownloadReport QelMgr::StrategyReport(const PackageTask& task) const {
  DownloadReport report;
  report.type = PackageTypeText(task.type);
  report.domain = UrlHost(task.url);
  report.resumedown = run_state_->resumed() ? 1 : 0;
  report.strategy_version = task.strategyVersion;
  report.network_tier = task.networkTier;
  // The tier joins the min and max text, so "100" and "500" give "100-500".
  report.package_tier = task.tierMinMb + "-" + task.tierMaxMb;
  report.chunk_cnt = task.sliceCount;
  report.concurrency_cnt = task.concurrency;
  return report;
}

void QelMgr::QueryStrategy(PackageTask* task) {
  int64_t size = remote_size_;
  // Nothing happens without a known positive remote size and a service.
  if (size <= 0 || !services_.service)
    return;
  StrategyQueries& queries = services_.service->strategy();
  std::string sign = ClientSign();
  PreheatConfig preheat = queries.GetPreheatConfig(task->productId, size, sign);
  // The bandwidth probe runs only on a preheat hit. Its throughput then drives the slice query,
  // and the task's strategy fields change only on a slice hit.
  if (!preheat.hitStrategy)
    return;
  LOG_INFO(
      "[INFO] BuildProductAndDepentTask, preheat hit, pid=[%d], preheat_file_size_mb=[%d], "
      "max_probe_time_s=[%d], version=[%s]",
      task->productId, preheat.preheatFileSizeMb, preheat.maxProbeTimeS, preheat.version.c_str());
  double elapsed = 0;
  int64_t received = 0;
  double throughput =
      ProbeCdnBandwidth(services_.service->settings(), task->url, preheat.preheatFileSizeMb,
                        preheat.maxProbeTimeS, &elapsed, &received);
  SliceStrategy slice = queries.GetSliceStrategy(size, sign, throughput, task->productId);
  if (slice.hitStrategy) {
    task->strategyHit = 1;
    task->sliceCount = slice.sliceCount;
    task->concurrency = slice.concurrency;
    task->strategyVersion = slice.version;
    task->networkTier = slice.networkTierLabel;
    task->tierMinMb = slice.packageTierMinMb;
    task->tierMaxMb = slice.packageTierMaxMb;
    LOG_INFO(
        "[INFO] BuildProductAndDepentTask, slice strategy hit, pid=[%d], slice_count=[%d], "
        "concurrency=[%d], target_slice_size=[%d], network_tier=[%s], "
        "package_tier_min_mb=[%s], package_tier_max_mb=[%s]",
        task->productId, slice.sliceCount, slice.concurrency, slice.targetSliceSize,
        slice.networkTierLabel.c_str(), slice.packageTierMinMb.c_str(),
        slice.packageTierMaxMb.c_str());
  }
  // The preheat_end report is sent after every preheat hit, even when the slice strategy missed.
  DownloadReport report = StrategyReport(*task);
  report.state = "preheat_end";
  report.type = "product";
  // Throughput is scaled by a million and the elapsed seconds become milliseconds (2.5 s gives
  // 2500). A probe counts as timed out once it reached maxProbeTimeS.
  report.speed = static_cast<int64_t>(throughput * 1000000);
  report.duration = static_cast<int64_t>(elapsed * 1000);
  report.preheat_file_size = received;
  report.is_timeout = elapsed >= preheat.maxProbeTimeS ? "1" : "0";
  telemetry_->ReportDownload(report);
}
