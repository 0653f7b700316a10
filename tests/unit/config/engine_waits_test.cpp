/*
 * Tests ParseEngineWaits and ConfigureEngineWaits: values from an EngineWaits document replace the
 * engine's timing only when they are positive whole numbers up to 600000 ms, and an empty, wrongly
 * rooted or unclosed document leaves every default.
 */
#include "config/engine_waits.h"

#include <gtest/gtest.h>

TEST(EngineWaits, ElementsApplyOnlyWithSaneValues) {
  ns_Drav::EngineTiming timing;
  // Accepted are 10 and the upper bound 600000; rejected are 0, -5, "12x" and 600001, one past the
  // bound; an unknown element is ignored and the parse still succeeds.
  ASSERT_TRUE(ParseEngineWaits(
      "<EngineWaits><AttemptSecondMs>10</AttemptSecondMs><Md5RetryStepMs>0</Md5RetryStepMs>"
      "<Md5ReflushWaitMs>-5</Md5ReflushWaitMs><RetrySecondMs>12x</RetrySecondMs>"
      "<StallMs>600001</StallMs><SizeQueryRetryMs>600000</SizeQueryRetryMs>"
      "<Unknown>1</Unknown></EngineWaits>",
      &timing));
  ns_Drav::EngineTiming defaults;
  EXPECT_EQ(timing.attemptSecondMs, 10);
  EXPECT_EQ(timing.sizeQueryRetryMs, 600000);
  EXPECT_EQ(timing.md5RetryStepMs, defaults.md5RetryStepMs);
  EXPECT_EQ(timing.md5ReflushWaitMs, defaults.md5ReflushWaitMs);
  EXPECT_EQ(timing.retrySecondMs, defaults.retrySecondMs);
  EXPECT_EQ(timing.stallMs, defaults.stallMs);
}

TEST(EngineWaits, WithoutTheResourceTheEngineKeepsItsWaits) {
  // An empty text, a different root element and an unclosed root each make the parse fail without
  // touching the timing.
  const char* documents[] = {"", "<Endpoints><AttemptSecondMs>1</AttemptSecondMs></Endpoints>",
                             "<EngineWaits><AttemptSecondMs>1</AttemptSecondMs>"};
  for (const char* xml : documents) {
    ns_Drav::EngineTiming timing;
    EXPECT_FALSE(ParseEngineWaits(xml, &timing)) << xml;
    EXPECT_EQ(timing.attemptSecondMs, ns_Drav::EngineTiming().attemptSecondMs) << xml;
  }
  ns_Drav::EngineTiming timing;
  // A missing resource leaves the timing as it was.
  ConfigureEngineWaits(&timing,
                       [](std::string_view, std::string*) { return ResourceStatus::kMissing; });
  EXPECT_EQ(timing.attemptSecondMs, ns_Drav::EngineTiming().attemptSecondMs);
  // The resource read is XML/141, and its value 7 is applied.
  ConfigureEngineWaits(&timing, [](std::string_view name, std::string* bytes) {
    EXPECT_EQ(name, "XML/141");
    *bytes = "<EngineWaits><AttemptSecondMs>7</AttemptSecondMs></EngineWaits>";
    return ResourceStatus::kOk;
  });
  EXPECT_EQ(timing.attemptSecondMs, 7);
}
