/*
 * Turns download reports, a one-second timer tick and the child installer's percentage into the
 * progress page's numbers. OnProgress runs on the reporting thread and maps the byte ratio into
 * the mode's download share. Tick runs on the UI thread: it adds a slowly eased install share,
 * lifts the sum in normal mode and lets UpdatePage build the bar, label and time tip. Maxima kept
 * in atomics between ticks hold the bar, label and balloon values.
 */
#include "ui/progress_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "config/language_table.h"
#include "ui/lang_format.h"

namespace {

// Where the download share ends and the eased install share begins, the
// install share's step per second (over the install time) and its cap.
struct ModeLimits {
  int ease_from;
  float ease_total;
  float ease_cap;
  int install_from;  // progressComputed that starts the install phase
  int not_allowed_cap;
};

// Normal: a download share of at most 70 plus an eased share of at most 28, with the bar held at
// 90 while installing is not allowed. Download-first: 90 plus 9, the install phase from 80, and
// the bar held at 80.
constexpr ModeLimits kNormal{69, 30.0f, 28.0f, 69, 90};
constexpr ModeLimits kDownloadFirst{90, 10.0f, 9.0f, 80, 80};

const ModeLimits& LimitsOf(ProgressMode mode) {
  return mode == ProgressMode::kDownloadFirst ? kDownloadFirst : kNormal;
}

constexpr double kBytesPerSecond = 3145728.0;
constexpr double kPercentCeiling = 99.99;
constexpr double kCreepFrom = 93.0;
constexpr int kFallbackInstallTime = 240;

}  // namespace

ProgressTexts ProgressTexts::FromLanguage(LanguageTable& lang, const std::string& product_name) {
  ProgressTexts texts;
  texts.product_name = product_name;
  texts.download_time_tip = lang.GetLangText("new_download_time_tip");
  texts.install_time_tip = lang.GetLangText("new_install_time_tip");
  texts.tray_waiting = lang.GetLangText("TrayIconTip1");
  texts.tray_installing = lang.GetLangText("TrayIconTip2");
  texts.tray_finished = lang.GetLangText("TrayIconTip3");
  return texts;
}

ProgressModel::ProgressModel(ProgressMode mode, ProgressTexts texts)
    : mode_(mode), texts_(std::move(texts)) {}

// Text that is not a number parses to 0 and is clamped to 10; it does not get the empty default of
// 40.
int ProgressModel::Knee(const std::string& text) {
  if (text.empty())
    return 40;
  double value = strtod(text.c_str(), nullptr);
  if (std::isnan(value))
    value = 0;
  return static_cast<int>(std::clamp(value, 10.0, 80.0));
}

bool ProgressModel::OnProgress(const DownloadNumbers& numbers, const std::string& knee) {
  if (numbers.total_bytes == 0 || numbers.task_count <= 0)
    return false;
  // The byte ratio is scaled by the share of active tasks: 1 of 2 tasks active with 50 of 100
  // bytes gives r = 25.
  double r = static_cast<double>(numbers.active_count) / numbers.task_count *
             static_cast<double>(numbers.downloaded_bytes) * 100.0 /
             static_cast<double>(numbers.total_bytes);
  // A server that reports more bytes than the size must not push the bar
  // past its download share.
  r = std::clamp(r, 0.0, 100.0);
  double exact;
  if (mode_ == ProgressMode::kNormal) {
    exact = r * 0.7;
  } else {
    double u = Knee(knee);
    // With knee 40, r = 20 gives 0.5^0.6 × 80 ≈ 52.8 and r = 70 gives 30/60 × 10 + 80 = 85.
    exact = r < u ? std::pow(r / u, 0.6) * 80.0 : (r - u) / (100.0 - u) * 10.0 + 80.0;
  }
  exact_.store(exact);
  computed_.store(static_cast<uint16_t>(exact));
  return true;
}

bool ProgressModel::OnInstallProgress(uint64_t percent) {
  if (percent > 100)
    return false;
  install_percent_.store(static_cast<int>(percent));
  return true;
}

bool ProgressModel::IsInstallPhase() const {
  return computed_.load() >= LimitsOf(mode_).install_from || shown_.load() >= 90;
}

double ProgressModel::Lift(double x) {
  // Lift(0) is 1 and Lift(50) is about 77.
  return std::max({x, 100.0 * std::erf(0.024 * x / std::sqrt(2.0)), 1.0});
}

int ProgressModel::RemainingSeconds(uint64_t package_size, int shown) {
  // A 600 MiB package gives 200 s, so 40 s remain at 80; under 180 MiB the estimate is 60 s, over
  // 900 MiB it is 300 s.
  double estimate = std::clamp(std::floor(package_size / kBytesPerSecond), 60.0, 300.0);
  // (100 - shown) first: 1 - 80/100 is a hair below 0.2 and would lose a second.
  return static_cast<int>(std::max(0.0, (100 - shown) * estimate / 100.0));
}

std::string ProgressModel::PercentText(double percent) {
  char text[32];
  snprintf(text, sizeof(text), "%.2f%%", percent);
  return text;
}

void ProgressModel::Ease(const TickInputs& in) {
  const ModeLimits& limits = LimitsOf(mode_);
  if (computed_.load() < limits.ease_from) {
    ease_.store(0);
    return;
  }
  if (in.box_open || in.path_dialog_open)
    return;
  int seconds = in.install_time > 0 ? in.install_time : kFallbackInstallTime;
  // Normal mode with 240 s adds 0.125 a tick and reaches the cap of 28 after about 224 ticks.
  ease_.store(std::min(ease_.load() + limits.ease_total / seconds, limits.ease_cap));
}

ProgressView ProgressModel::Tick(const TickInputs& in) {
  Ease(in);
  float ease = ease_.load();
  double shown = std::trunc(computed_.load() + ease);
  double exact = ease + exact_.load();
  if (mode_ == ProgressMode::kNormal) {
    shown = std::trunc(Lift(shown));
    exact = Lift(exact);
  }
  shown_.store(static_cast<uint16_t>(shown));

  ProgressView view;
  // While the folder dialog is open, the page values and max_ stay as they are.
  if (!in.path_dialog_open)
    UpdatePage(in, exact, &view);
  view.taskbar_value = max_.load();
  view.tray_tip = FormatLangText(texts_.tray_installing, {texts_.product_name, max_.load(), "%"});
  return view;
}

void ProgressModel::UpdatePage(const TickInputs& in, double exact, ProgressView* view) {
  const ModeLimits& limits = LimitsOf(mode_);
  int shown = shown_.load();
  int highest = std::max<int>(max_.load(), shown);
  if (!in.install_allowed) {
    highest = std::min(highest, limits.not_allowed_cap);
    exact = std::min<double>(exact, limits.not_allowed_cap);
  }
  max_.store(static_cast<uint16_t>(highest));
  view->bar = highest;

  int installer = install_percent_.load();
  // From 90 on, the installer's percentage drives the bar: 55 gives exact 95.5 and bar 95.
  if (shown >= 90 && installer > 0) {
    exact = installer / 10.0 + 90.0;
    view->bar = static_cast<int>(exact);
  }

  double percent = percent_shown_.load();
  // From 93 the label creeps instead of following exact: 93.00 gains about 0.105 a tick, and never
  // less than 0.003.
  if (percent >= kCreepFrom)
    percent += std::max((kPercentCeiling - percent) * 0.015, 0.003);
  else if (exact > percent)
    percent = exact;
  percent = std::min(percent, kPercentCeiling);
  percent_shown_.store(percent);
  view->percent_text = PercentText(percent);

  int remaining = RemainingSeconds(in.package_size, shown);
  const std::string& tip = IsInstallPhase() ? texts_.install_time_tip : texts_.download_time_tip;
  view->time_text = FormatLangText(tip, {0, remaining / 60, remaining % 60});
  view->page_updated = true;
}

std::string ProgressModel::HideBalloonText(TrayPage page, bool install_allowed) {
  if (page == TrayPage::kStart)
    return FormatLangText(texts_.tray_waiting, {texts_.product_name});
  if (page == TrayPage::kFinal)
    return FormatLangText(texts_.tray_finished, {texts_.product_name});
  int percent = std::max<int>(balloon_max_.load(), shown_.load());
  if (!install_allowed)
    percent = std::min(percent, 90);
  balloon_max_.store(static_cast<uint16_t>(percent));
  return FormatLangText(texts_.tray_installing, {texts_.product_name, percent, "%"});
}
