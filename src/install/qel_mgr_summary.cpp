// The per-package summary in the track record.
#include "install/qel_mgr.h"

namespace {

// Earliest non-zero start, latest end and the span between them.
struct Span {
  // Zero means "not yet started", so a task that never began cannot pull the earliest start down
  // to 0.
  int64_t start = 0;
  int64_t end = 0;
  void Add(int64_t from, int64_t to) {
    if (from != 0 && (start == 0 || from < start))
      start = from;
    // The latest end wins. A zero end never changes it, because end starts at 0.
    if (to > end)
      end = to;
  }
  // A span that started but has no end yet is still running, so now stands in as its end and is
  // written back. For example, start 100, end 0 and now 160 give 60. An end not after the start
  // gives 0.
  int64_t Seconds(int64_t now) {
    if (start != 0 && end == 0)
      end = now;
    return start != 0 && end != 0 && end > start ? end - start : 0;
  }
};

// Keeps only the low 32 bits; any value from 2^32 up loses its high bits.
uint32_t Low32(int64_t seconds) {
  return static_cast<uint32_t>(seconds);
}

}  // namespace

// Each task adds its start and end to two spans (download and install), and its downloaded bytes
// to one total, whatever its type. The product's fields, and a dependent's in fork mode, go in
// under fixed keys, so with several such tasks the last one's values stay. Returns false for an
// empty package list; SilentJob::ReportClose then sends no track event.
bool QelMgr::FillTaskSummary() {
  IInstallTelemetry& t = *telemetry_;
  Span down;
  Span install;
  uint64_t downloaded = 0;  // 64 bits: packages above 4 GiB in all
  for (const PackageTask& task : packages_) {
    if (task.type == PT_PRODUCT || (task.type == PT_DEPENDENT && services_.fork_mode)) {
      t.SetTrackPropertyInt64("packagesize", task.totalSize);
      t.SetTrackPropertyInt64("downstart", task.downStart);
      t.SetTrackPropertyInt64("downend", task.downEnd);
      t.SetTrackPropertyInt64("installstart", task.installStart);
      t.SetTrackPropertyInt64("installend", task.installEnd);
      t.SetTrackPropertyInt("downstatus", task.downStatus);
      t.SetTrackPropertyInt("downcode", task.downError);
      t.SetTrackPropertyInt("installstatus", task.installStatus);
      t.SetTrackPropertyInt("installcode", task.installResult);
      t.SetTrackPropertyInt64("downspeed", task.speed);
      t.SetTrackProperty("prodcutver", task.packageVersion);
      t.SetTrackProperty("xmlprodcutver", task.targetVersion);
    }
    if (task.type == PT_DOTNET && task.productId == kDotNetProductId) {
      t.SetTrackPropertyInt("dotnetdownstate", task.downStatus);
      t.SetTrackPropertyInt("dotnetinstallstate", task.installStatus);
      t.SetTrackPropertyInt("dotnetdowncode", task.downError);
      t.SetTrackPropertyInt("dotnetinstallcode", task.installResult);
    }
    // In a normal run, dependents report their four times through SetDependentTimes, cut to 32
    // bits, instead of through the shared keys above.
    if (task.type == PT_DEPENDENT && !services_.fork_mode) {
      t.SetDependentTimes(task.productId, {Low32(task.downStart), Low32(task.downEnd),
                                           Low32(task.installStart), Low32(task.installEnd)});
    }
    down.Add(task.downStart, task.downEnd);
    install.Add(task.installStart, task.installEnd);
    int64_t bytes = task.downloaded;
    // A negative byte count adds nothing, so the unsigned total cannot wrap.
    downloaded += bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
  }
  int64_t now = Now();
  int64_t down_time = down.Seconds(now);
  int64_t install_time = install.Seconds(now);
  t.SetTrackPropertyInt64("downtime", down_time);
  t.SetTrackPropertyInt64("installtime", install_time);
  // The total over the download span; for example, 600000000 bytes over 120 seconds gives 5000000.
  // A span of 0 gives 0, which avoids a division by zero.
  t.SetTrackPropertyInt64("downspeed",
                          down_time > 0 ? static_cast<int64_t>(downloaded / down_time) : 0);
  return !packages_.empty();
}
