/*
 * Checks that TrackingIdFromReply returns the quoted data string only when the reply holds
 * "code":0 written exactly so; any spacing, another code, null, an unterminated value or an empty
 * reply yields an empty id.
 */
#include "telemetry/tracking_id.h"

#include <gtest/gtest.h>

TEST(TrackingIdTest, ReplyIsSearchedAsPlainText) {
  EXPECT_EQ(TrackingIdFromReply(R"({"code":0,"msg":"ok","data":"abc"})"), "abc");
  EXPECT_EQ(TrackingIdFromReply(R"({"data":"abc","code":0})"), "abc");
  EXPECT_EQ(TrackingIdFromReply(R"({"code":1,"data":"abc"})"), "");
  EXPECT_EQ(TrackingIdFromReply(R"({"code": 0,"data":"abc"})"), "");
  EXPECT_EQ(TrackingIdFromReply(R"({"code":0,"data":null})"), "");
  EXPECT_EQ(TrackingIdFromReply(R"({"code":0,"data":"unterminated)"), "");
  EXPECT_EQ(TrackingIdFromReply(""), "");
}
