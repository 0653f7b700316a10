/*
 * Address text is uppercase hex with at least eight digits: 0 gives 0x00000000, and a 48-bit
 * address keeps all twelve digits.
 */
#include "telemetry/crash_record.h"

#include <gtest/gtest.h>

TEST(CrashRecord, AddressTextKeepsEightDigitsAndGrowsForHighAddresses) {
  EXPECT_EQ(CrashAddressText(0), "0x00000000");
  EXPECT_EQ(CrashAddressText(0xC0FFEE), "0x00C0FFEE");
  EXPECT_EQ(CrashAddressText(0x7F12345678ABull), "0x7F12345678AB");
}
