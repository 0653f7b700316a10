// The numbers behind the progress page: the download share from the
// download reports, the eased install share the one-second timer adds, the
// child installer's own percentage, and the texts shown from them (bar,
// two-decimal percentage, remaining time, tray tip and hide balloon).
//
// The download reports arrive on the orchestrator's reporting thread and the
// timer runs on the UI thread; every value one thread writes and another
// reads is atomic, and a value mixed from two reads only affects one tick.
#ifndef QEL_UI_PROGRESS_MODEL_H_
#define QEL_UI_PROGRESS_MODEL_H_

#include <atomic>
#include <cstdint>
#include <string>

class LanguageTable;

enum class ProgressMode {
  kNormal,         // the download fills 0..70, the installation up to 98
  kDownloadFirst,  // the download fills 0..90, the installation up to 99
};

// Language texts the page and the tray use, read once.
struct ProgressTexts {
  std::string product_name;
  std::string download_time_tip;  // "new_download_time_tip"
  std::string install_time_tip;   // "new_install_time_tip"
  std::string tray_waiting;       // "TrayIconTip1"
  std::string tray_installing;    // "TrayIconTip2"
  std::string tray_finished;      // "TrayIconTip3"

  static ProgressTexts FromLanguage(LanguageTable& lang, const std::string& product_name);
};

// One download report: sums over all package tasks.
struct DownloadNumbers {
  uint64_t total_bytes = 0;
  uint64_t downloaded_bytes = 0;
  int task_count = 0;
  int active_count = 0;  // tasks with a size and some bytes downloaded
};

// What a timer tick reads besides the model.
struct TickInputs {
  int install_time = 240;     // seconds the installation is expected to take
  uint64_t package_size = 0;  // bytes
  bool install_allowed = true;
  bool box_open = false;
  bool path_dialog_open = false;
};

// What a timer tick shows. With `page_updated` false (the folder dialog is
// open) the bar and the two labels keep what they show.
struct ProgressView {
  bool page_updated = false;
  int bar = 0;               // progress_download
  std::string percent_text;  // lbl_progress_value
  std::string time_text;     // lbl_progress_tip; lbl_wait_for_time_tip is hidden
  int taskbar_value = 0;     // of 100, normal state
  std::string tray_tip;      // for UpdateTrayTip
};

// Which page the window shows when it hides to the tray.
enum class TrayPage { kStart, kFinal, kProgress };

class ProgressModel {
 public:
  ProgressModel(ProgressMode mode, ProgressTexts texts);

  // A download report; false (and nothing changed) without tasks or bytes.
  // `knee` is the runtime download_process_config (download-first mode).
  bool OnProgress(const DownloadNumbers& numbers, const std::string& knee);
  // A tick of the progress timer.
  ProgressView Tick(const TickInputs& in);
  // The child installer's percentage; values above 100 are ignored.
  bool OnInstallProgress(uint64_t percent);

  // The download share is done, or the bar has reached 90.
  bool IsInstallPhase() const;
  // The text of the balloon shown when the window hides to the tray.
  std::string HideBalloonText(TrayPage page, bool install_allowed);

  int computed() const { return computed_.load(); }
  double exact() const { return exact_.load(); }
  float ease() const { return ease_.load(); }
  int shown() const { return shown_.load(); }
  int max() const { return max_.load(); }
  int balloon_max() const { return balloon_max_.load(); }
  double percent_shown() const { return percent_shown_.load(); }
  int install_percent() const { return install_percent_.load(); }
  ProgressMode mode() const { return mode_; }
  const ProgressTexts& texts() const { return texts_; }

  // The shown percentage as the label and the cancel question write it.
  static std::string PercentText(double percent);
  // The normal mode's lift of the bar: max(x, 100 erf(0.024 x / sqrt 2), 1).
  static double Lift(double x);
  // The download-first knee: the number in `text`, 10..80, 40 when empty.
  static int Knee(const std::string& text);
  // Seconds left of the estimate for `package_size` at `shown` percent.
  static int RemainingSeconds(uint64_t package_size, int shown);

 private:
  void Ease(const TickInputs& in);
  void UpdatePage(const TickInputs& in, double exact, ProgressView* view);

  const ProgressMode mode_;
  const ProgressTexts texts_;
  std::atomic<uint16_t> computed_{0};
  std::atomic<double> exact_{0};
  std::atomic<float> ease_{0};
  std::atomic<uint16_t> shown_{0};
  std::atomic<uint16_t> max_{0};
  std::atomic<uint16_t> balloon_max_{0};
  std::atomic<double> percent_shown_{0};
  std::atomic<int> install_percent_{0};
};

#endif  // QEL_UI_PROGRESS_MODEL_H_
