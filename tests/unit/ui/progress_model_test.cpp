/*
 * Tests ProgressModel, which turns download reports and timer ticks into everything the progress
 * page shows: the bar, the percent text, the time text, the taskbar value and the tray texts.
 * OnProgress takes byte and task counts plus a knee string and sets the computed and exact values.
 * Tick then derives what is shown from them: in normal mode through Lift, after the download
 * through easing over the install time, and capped while TickInputs forbids the install.
 * OnInstallProgress feeds the child installer's percent into the last tenth. Reports may come from
 * another thread while Tick runs.
 */
#include "ui/progress_model.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace {

// Package sizes for the remaining-time cases are given in these units.
constexpr uint64_t kMiB = 1024 * 1024;

// The tests compare against the expanded patterns, so any change here changes the expected strings
// below.
ProgressTexts Texts() {
  ProgressTexts texts;
  texts.product_name = "Vantorix";
  texts.download_time_tip = "Downloading (Time remaining:  %02d:%02d:%02d)";
  texts.install_time_tip = "Installing (Time remaining:  %02d:%02d:%02d)";
  texts.tray_waiting = "%s is waiting......";
  texts.tray_installing = "%s is still installing,%d%s finished.";
  texts.tray_finished = "%s download is finished,please start to experience products.";
  return texts;
}

// One task with `percent` of its 1000 bytes downloaded.
DownloadNumbers Bytes(double percent) {
  // percent * 10 is truncated, e.g. 98.6 gives 986 bytes. The last two fields are the task counts,
  // as the table in the first test reads them.
  return DownloadNumbers{1000, static_cast<uint64_t>(percent * 10), 1, 1};
}

// Only the last view is returned; the tick inputs stay the same for every tick.
ProgressView TickTimes(ProgressModel& model, int ticks, const TickInputs& in = {}) {
  ProgressView view;
  for (int i = 0; i < ticks; ++i)
    view = model.Tick(in);
  return view;
}

}  // namespace

// In normal mode the download fills 70 × bytes / size, divided by the task count. For example, 350
// / 1000 × 70 = 24.5, which computed() truncates to 24.
TEST(ProgressModelTest, NormalModeDownloadFillsSeventy) {
  struct Case {
    DownloadNumbers numbers;
    int computed;
    double exact;
  } cases[] = {
      {{1000, 350, 1, 1}, 24, 24.5},
      {{1000, 1000, 1, 1}, 70, 70.0},
      {{1000, 1000, 2, 1}, 35, 35.0},  // one of two tasks active: half the share
      {{1000, 0, 3, 0}, 0, 0.0},
      {{1000, 1500, 1, 1}, 70, 70.0},  // more bytes than the size never passes the share
  };
  for (const Case& c : cases) {
    ProgressModel model(ProgressMode::kNormal, Texts());
    EXPECT_TRUE(model.OnProgress(c.numbers, ""));
    EXPECT_EQ(model.computed(), c.computed) << c.numbers.downloaded_bytes;
    EXPECT_DOUBLE_EQ(model.exact(), c.exact) << c.numbers.downloaded_bytes;
  }
}

// A size of 0 or a task count of 0 is rejected and changes nothing, so computed stays 35 from the
// earlier report of 50 %.
TEST(ProgressModelTest, ReportsWithoutTasksOrBytesAreIgnored) {
  ProgressModel model(ProgressMode::kNormal, Texts());
  ASSERT_TRUE(model.OnProgress(Bytes(50), ""));
  EXPECT_FALSE(model.OnProgress(DownloadNumbers{0, 10, 1, 1}, ""));
  EXPECT_FALSE(model.OnProgress(DownloadNumbers{1000, 10, 0, 0}, ""));
  EXPECT_EQ(model.computed(), 35);
}

// Download-first mode follows a curve up to the knee, where the bar reaches 80, then rises
// linearly to 90 at full bytes. With knee 40 and 70 %: 80 + (70 - 40) / 60 × 10 = 85.
TEST(ProgressModelTest, DownloadFirstCurveUpToTheKneeThenLinearToNinety) {
  struct Case {
    const char* knee;
    double percent;
    int computed;
  } cases[] = {
      {"40", 20, 52},  // (0.5)^0.6 x 80
      {"40", 70, 85},   {"40", 40, 80}, {"40", 100, 90}, {"40", 0, 0}, {"", 20, 52},  // empty: 40
      {"5", 10, 80},     // below 10: 10
      {"95", 80, 80},    // above 80: 80
      {"60.9", 30, 52},  // truncated to 60: (0.5)^0.6 x 80
      {"abc", 10, 80},   // not a number: 0, so 10
  };
  for (const Case& c : cases) {
    ProgressModel model(ProgressMode::kDownloadFirst, Texts());
    ASSERT_TRUE(model.OnProgress(Bytes(c.percent), c.knee));
    EXPECT_EQ(model.computed(), c.computed) << c.knee << " " << c.percent;
  }
  // The knee is clamped to 10..80, so "nan" gives the lower limit and "1e9" the upper one.
  EXPECT_EQ(ProgressModel::Knee("nan"), 10);
  EXPECT_EQ(ProgressModel::Knee("1e9"), 80);
}

// Lift bends the 0..100 range upward and keeps both ends; the cast truncates, and 0 already gives
// 1.
TEST(ProgressModelTest, LiftTellingValues) {
  struct Case {
    double x;
    int lifted;
  } cases[] = {{0, 1},   {10, 18}, {24, 43}, {30, 52}, {40, 66}, {50, 76},
               {60, 85}, {69, 90}, {80, 94}, {90, 96}, {98, 98}, {100, 100}};
  for (const Case& c : cases)
    EXPECT_EQ(static_cast<int>(ProgressModel::Lift(c.x)), c.lifted) << c.x;
}

TEST(ProgressModelTest, NormalModeBarIsLifted) {
  ProgressModel model(ProgressMode::kNormal, Texts());
  // Before any report the first tick already shows 1.
  EXPECT_EQ(model.Tick({}).bar, 1);
  ASSERT_TRUE(model.OnProgress(Bytes(35), ""));
  ProgressView view = model.Tick({});
  EXPECT_EQ(view.bar, 43);
  EXPECT_EQ(view.percent_text, "44.35%");  // the lifted exact 24.5
  EXPECT_FALSE(model.IsInstallPhase());
  // 0.986 × 70 = 69.02, so computed is 69 and Lift(69) is 90.
  ASSERT_TRUE(model.OnProgress(DownloadNumbers{1000, 986, 1, 1}, ""));  // computed 69
  EXPECT_EQ(model.Tick({}).bar, 90);
  EXPECT_EQ(model.shown(), 90);
}

TEST(ProgressModelTest, DownloadFirstModeHasNoLift) {
  ProgressModel model(ProgressMode::kDownloadFirst, Texts());
  EXPECT_EQ(model.Tick({}).bar, 0);
  ASSERT_TRUE(model.OnProgress(Bytes(20), "40"));
  EXPECT_EQ(model.Tick({}).bar, 52);
}

// The install phase starts once computed reaches the end of the download share: in normal mode 67
// is not yet there and 69 is, and in download-first mode 78 is not and 80 is.
TEST(ProgressModelTest, InstallPhaseThresholds) {
  struct Case {
    ProgressMode mode;
    double percent;  // of the bytes
    bool install;
  } cases[] = {
      {ProgressMode::kNormal, 97, false},         // computed 67, shown 89
      {ProgressMode::kNormal, 98.6, true},        // computed 69
      {ProgressMode::kDownloadFirst, 39, false},  // computed 78
      {ProgressMode::kDownloadFirst, 40, true},   // computed 80
  };
  for (const Case& c : cases) {
    ProgressModel model(c.mode, Texts());
    ASSERT_TRUE(model.OnProgress(Bytes(c.percent), "40"));
    model.Tick({});
    EXPECT_EQ(model.IsInstallPhase(), c.install) << c.percent;
  }
}

// After the download the install share creeps up over the install time:
// 30/240 a second to 28 in the normal mode, 10/240 to 9 in download-first.
TEST(ProgressModelTest, EasingOverTheInstallTime) {
  // With 240 seconds of install time, normal mode adds 30/240 per tick: 8 ticks give 1.0, and 216
  // more give 224 × 0.125 = 28, the cap.
  ProgressModel normal(ProgressMode::kNormal, Texts());
  ASSERT_TRUE(normal.OnProgress(Bytes(100), ""));
  TickInputs in;
  in.install_time = 240;
  TickTimes(normal, 8, in);
  EXPECT_FLOAT_EQ(normal.ease(), 1.0f);
  EXPECT_EQ(normal.shown(), static_cast<int>(ProgressModel::Lift(71)));
  TickTimes(normal, 216, in);
  EXPECT_FLOAT_EQ(normal.ease(), 28.0f);
  EXPECT_EQ(TickTimes(normal, 100, in).bar, 98);  // capped: 70 + 28, the lift keeps 98
  EXPECT_FLOAT_EQ(normal.ease(), 28.0f);

  // Download-first mode adds 10/240 per tick up to its cap of 9, so the bar ends at 90 + 9 = 99.
  ProgressModel first(ProgressMode::kDownloadFirst, Texts());
  ASSERT_TRUE(first.OnProgress(Bytes(100), "40"));
  TickTimes(first, 120, in);
  EXPECT_NEAR(first.ease(), 5.0, 1e-4);  // 120 x 10/240
  EXPECT_EQ(TickTimes(first, 200, in).bar, 99);
  EXPECT_FLOAT_EQ(first.ease(), 9.0f);
}

// Ten ticks at 67 leave the ease at 0; easing starts only once the download is done. An open box
// stops the easing but still updates the page.
TEST(ProgressModelTest, EasingWaitsForTheDownloadAndPausesBehindQuestions) {
  ProgressModel model(ProgressMode::kNormal, Texts());
  ASSERT_TRUE(model.OnProgress(Bytes(97), ""));  // computed 67: still downloading
  TickTimes(model, 10);
  EXPECT_EQ(model.ease(), 0.0f);
  ASSERT_TRUE(model.OnProgress(Bytes(100), ""));
  TickTimes(model, 8);
  ASSERT_FLOAT_EQ(model.ease(), 1.0f);

  TickInputs box;
  box.box_open = true;
  ProgressView view = TickTimes(model, 5, box);
  EXPECT_FLOAT_EQ(model.ease(), 1.0f);
  EXPECT_TRUE(view.page_updated);

  // The folder dialog also leaves the page alone; the tray tip goes on.
  int bar = view.bar;
  TickInputs folder;
  folder.path_dialog_open = true;
  ASSERT_TRUE(model.OnProgress(Bytes(100), ""));
  view = model.Tick(folder);
  EXPECT_FALSE(view.page_updated);
  EXPECT_FLOAT_EQ(model.ease(), 1.0f);
  // The maximum stays at the last bar, and the tray tip is built from it.
  EXPECT_EQ(model.max(), bar);
  EXPECT_EQ(view.tray_tip, "Vantorix is still installing," + std::to_string(bar) + "% finished.");
}

// While the confirmation dialog holds the installation back the bar stops
// at 80 (download-first) and comes back to the real value afterwards.
TEST(ProgressModelTest, CapsWhileInstallIsNotAllowed) {
  ProgressModel model(ProgressMode::kDownloadFirst, Texts());
  ASSERT_TRUE(model.OnProgress(Bytes(70), "40"));  // computed 85
  TickInputs held;
  held.install_allowed = false;
  ProgressView view = model.Tick(held);
  EXPECT_EQ(view.bar, 80);
  EXPECT_EQ(view.percent_text, "80.00%");
  EXPECT_EQ(view.taskbar_value, 80);
  EXPECT_EQ(model.HideBalloonText(TrayPage::kProgress, false),
            "Vantorix is still installing,85% finished.");  // the balloon's cap is 90
  view = model.Tick({});
  EXPECT_EQ(view.bar, 85);
  EXPECT_EQ(view.percent_text, "85.00%");
  // The maximum only falls back under the cap.
  ASSERT_TRUE(model.OnProgress(Bytes(60), "40"));
  EXPECT_EQ(model.Tick({}).bar, 85);
  EXPECT_EQ(model.Tick(held).bar, 80);

  // After 240 ticks normal mode has eased to 28, so the bar is Lift(98) = 98; holding the install
  // caps it at 90.
  ProgressModel normal(ProgressMode::kNormal, Texts());
  ASSERT_TRUE(normal.OnProgress(Bytes(100), ""));
  TickTimes(normal, 240);
  EXPECT_EQ(normal.Tick(held).bar, 90);
  EXPECT_EQ(normal.HideBalloonText(TrayPage::kProgress, false),
            "Vantorix is still installing,90% finished.");
  // The balloon's maximum only grows.
  EXPECT_EQ(normal.HideBalloonText(TrayPage::kProgress, true),
            "Vantorix is still installing,98% finished.");
}

// A percent above 100 is rejected. An accepted one only counts once the download share is
// complete: 50 gives 90 + 50 / 10 = 95, and 55 gives 95.5, shown as 95.
TEST(ProgressModelTest, ChildInstallerPercentDrivesTheLastTenth) {
  ProgressModel model(ProgressMode::kNormal, Texts());
  EXPECT_FALSE(model.OnInstallProgress(101));
  ASSERT_TRUE(model.OnInstallProgress(50));
  ASSERT_TRUE(model.OnProgress(Bytes(97), ""));  // shown 89: the percent waits
  EXPECT_EQ(model.Tick({}).bar, 89);
  ASSERT_TRUE(model.OnProgress(Bytes(100), ""));
  ProgressView view = model.Tick({});
  EXPECT_EQ(view.bar, 95);
  EXPECT_EQ(view.percent_text, "95.00%");
  EXPECT_EQ(view.taskbar_value, 90);  // the taskbar and tray follow the maximum
  ASSERT_TRUE(model.OnInstallProgress(55));
  EXPECT_EQ(model.Tick({}).bar, 95);  // 95.5 truncated
  EXPECT_EQ(model.install_percent(), 55);
}

// Over 3000 ticks percent_shown never falls and never exceeds 99.99, while the bar settles at the
// lifted 98.
TEST(ProgressModelTest, PercentCreepsTowardsButNeverPasses9999) {
  ProgressModel model(ProgressMode::kNormal, Texts());
  ASSERT_TRUE(model.OnProgress(Bytes(100), ""));
  double last = 0;
  ProgressView view;
  for (int i = 0; i < 3000; ++i) {
    view = model.Tick({});
    ASSERT_GE(model.percent_shown(), last) << i;
    ASSERT_LE(model.percent_shown(), 99.99) << i;
    last = model.percent_shown();
  }
  EXPECT_EQ(view.bar, 98);
  EXPECT_EQ(view.percent_text, "99.99%");
  EXPECT_EQ(ProgressModel::PercentText(12.3), "12.30%");
}

// The estimate is size / 3 MiB seconds, clamped to 60..300 and scaled by the part not yet shown.
// 600 MiB gives 200 seconds, half of that at 50, and a size of 0 gives 60 × 0.75 = 45.
TEST(ProgressModelTest, RemainingTimeEstimate) {
  struct Case {
    uint64_t size;
    int shown;
    int seconds;
  } cases[] = {
      {100 * kMiB, 0, 60},    // lower limit
      {1024 * kMiB, 0, 300},  // upper limit
      {900 * kMiB, 0, 300},  {600 * kMiB, 50, 100}, {600 * kMiB, 100, 0}, {0, 25, 45},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProgressModel::RemainingSeconds(c.size, c.shown), c.seconds) << c.size;
}

// 200 seconds × (100 - 52) / 100 = 96 seconds, i.e. 00:01:36. At 80 the text switches to the
// install pattern with 40 seconds.
TEST(ProgressModelTest, TimeTextNamesThePhase) {
  ProgressModel model(ProgressMode::kDownloadFirst, Texts());
  TickInputs in;
  in.package_size = 600 * kMiB;                    // 200 seconds
  ASSERT_TRUE(model.OnProgress(Bytes(20), "40"));  // 52
  EXPECT_EQ(model.Tick(in).time_text, "Downloading (Time remaining:  00:01:36)");
  ASSERT_TRUE(model.OnProgress(Bytes(40), "40"));  // 80
  EXPECT_EQ(model.Tick(in).time_text, "Installing (Time remaining:  00:00:40)");
}

// The start and final pages give fixed texts; the progress page uses the lifted bar, 43 for 35 %
// of the bytes.
TEST(ProgressModelTest, HideBalloonByPage) {
  ProgressModel model(ProgressMode::kNormal, Texts());
  EXPECT_EQ(model.HideBalloonText(TrayPage::kStart, true), "Vantorix is waiting......");
  EXPECT_EQ(model.HideBalloonText(TrayPage::kFinal, true),
            "Vantorix download is finished,please start to experience products.");
  ASSERT_TRUE(model.OnProgress(Bytes(35), ""));
  model.Tick({});
  EXPECT_EQ(model.HideBalloonText(TrayPage::kProgress, true),
            "Vantorix is still installing,43% finished.");
  EXPECT_EQ(model.balloon_max(), 43);
}

// Reports come from the orchestrator's thread while the timer ticks on the
// UI thread; the bar still only grows (run under the thread sanitizer too).
TEST(ProgressModelTest, ReportsFromAnotherThreadWhileTicking) {
  ProgressModel model(ProgressMode::kDownloadFirst, Texts());
  std::atomic<bool> done{false};
  std::thread reporter([&] {
    for (int i = 0; i <= 1000; ++i)
      model.OnProgress(DownloadNumbers{1000, static_cast<uint64_t>(i), 1, 1}, "40");
    done = true;
  });
  int last = 0;
  // The UI side keeps ticking until the reporter finishes, and every bar must be at least the one
  // before.
  while (!done) {
    int bar = model.Tick({}).bar;
    ASSERT_GE(bar, last);
    last = bar;
  }
  reporter.join();
  EXPECT_EQ(model.computed(), 90);
  EXPECT_GE(model.Tick({}).bar, 90);
  EXPECT_TRUE(model.IsInstallPhase());
}
