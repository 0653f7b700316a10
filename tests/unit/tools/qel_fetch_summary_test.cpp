/*
 * Checks how FetchTally splits a download's bytes into those this run received and those already
 * in the file, and checks the summary line built from those counts. In these cases Progress takes
 * the file's current total, Resumed takes the size found when an attempt starts, and AttemptEnded
 * closes an attempt so the next one counts from zero.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/progress_line.h"
#include "fetch_tally.h"

namespace {

TEST(FetchTally, CountsWhatTheRunBroughtIntoTheFile) {
  struct Case {
    const char* run;
    std::function<void(FetchTally&)> calls;
    int64_t received;
    int64_t already;
  } cases[] = {
      {"fresh",
       [](FetchTally& t) {
         t.Progress(100);
         t.Progress(300);
         t.AttemptEnded();
       },
       300, 0},
      {"canceled before any byte", [](FetchTally&) {}, 0, 0},
      {"resumed",
       [](FetchTally& t) {
         t.Resumed(200);
         t.Progress(250);
         // Resumed at 200 and reaching 500: 300 bytes belong to this run and 200 were already
         // there.
         t.Progress(500);
         t.AttemptEnded();
       },
       300, 200},
      {"resumed, canceled before a byte came",
       [](FetchTally& t) {
         t.Resumed(200);
         t.AttemptEnded();
       },
       0, 200},
      {"resumed, bad digest, then a fresh attempt canceled",
       [](FetchTally& t) {
         t.Resumed(200);
         t.Progress(500);
         t.AttemptEnded();
         // After the failed attempt the file starts again from zero, so 50 more bytes give
         // 300+50=350.
         t.Progress(50);
         t.AttemptEnded();
       },
       350, 200},
      {"an attempt going on from the run's own record",
       [](FetchTally& t) {
         t.Progress(100);
         t.AttemptEnded();
         // Resuming at 80 from bytes this run wrote adds nothing to alreadyThere, and 150−80=70
         // more bytes give 100+70=170.
         t.Resumed(80);
         t.Progress(150);
         t.AttemptEnded();
       },
       170, 0},
      {"still running",
       [](FetchTally& t) {
         t.Resumed(10);
         // An attempt with no AttemptEnded still counts: 40−10=30.
         t.Progress(40);
       },
       30, 10},
  };
  for (const Case& c : cases) {
    FetchTally tally;
    c.calls(tally);
    EXPECT_EQ(tally.received(), c.received) << c.run;
    EXPECT_EQ(tally.alreadyThere(), c.already) << c.run;
  }
}

TEST(SummaryLine, GivesTheRunsBytesTheirSpeedAndWhatWasThere) {
  EXPECT_EQ(SummaryLine(0, 5242880, 2.0, 0),
            "status 0 (Success), 5242880 bytes (5.0 MiB) in 2.00 s, 2.5 MiB/s");
  // 60 MiB in 2.06 s is 29.13, shown as 29.1 MiB/s.
  EXPECT_EQ(SummaryLine(13, 62914560, 2.06, 0),
            "status 13 (User canceled), 62914560 bytes (60.0 MiB) in 2.06 s, 29.1 MiB/s");
  // The speed counts only received bytes: 240 MiB in 4 s is 60 MiB/s, and the 60 MiB already there
  // are reported separately.
  EXPECT_EQ(SummaryLine(0, 251658240, 4.0, 62914560),
            "status 0 (Success), 251658240 bytes (240.0 MiB) in 4.00 s, 60.0 MiB/s; 62914560 "
            "bytes (60.0 MiB) were already there");
  EXPECT_EQ(SummaryLine(1, 0, 0.05, 1000),
            "status 1 (Already downloaded), 0 bytes (0 B) in 0.05 s, 0 B/s; 1000 bytes (1000 B) "
            "were already there");
  // A zero duration gives 0 B/s instead of dividing by zero.
  EXPECT_EQ(SummaryLine(5, 0, 0, 0),
            "status 5 (Get site information failed), 0 bytes (0 B) in 0.00 s, 0 B/s");
}

}  // namespace
