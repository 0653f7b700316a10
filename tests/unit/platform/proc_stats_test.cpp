/*
 * Checks parsers that read numbers out of texts laid out like the kernel's memory, process status
 * and network counter files, then checks that the live readers built on them return values on this
 * machine. Each parser takes one whole text and returns a value or a marker (-1 or nullopt) for a
 * text it cannot use. None of these calls depends on an earlier one.
 */
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/memory.h"
#include "platform/tcp_stats.h"

namespace {

// The kB value is multiplied by 1024, so 24434208 kB gives 25020628992 bytes.
TEST(ParseMemAvailable, ReadsKibibytesAndRefusesOtherTexts) {
  EXPECT_EQ(ParseMemAvailable("MemTotal:       24683672 kB\n"
                              "MemFree:        24515696 kB\n"
                              "MemAvailable:   24434208 kB\n"),
            24434208LL * 1024);
  EXPECT_EQ(ParseMemAvailable("MemAvailable: 7 kB"), 7 * 1024);  // no line end
  EXPECT_EQ(ParseMemAvailable("MemFree: 100 kB\n"), -1);         // old kernels
  EXPECT_EQ(ParseMemAvailable("MemAvailable: lots\n"), -1);
  EXPECT_EQ(ParseMemAvailable("MemAvailable: 100 MB\n"), -1);
  // Twenty digits do not fit in a 64-bit integer, so the result must be the -1 marker and not a
  // wrapped number.
  EXPECT_EQ(ParseMemAvailable("MemAvailable: 99999999999999999999 kB\n"), -1);
  // The field name must start the line; a key that only ends in MemAvailable is not taken.
  EXPECT_EQ(ParseMemAvailable("XMemAvailable: 5 kB\n"), -1);
  EXPECT_EQ(ParseMemAvailable(""), -1);
}

TEST(ParsePeakProcessMemory, ReadsTheHighWaterMarkOfAStatusText) {
  EXPECT_EQ(ParsePeakProcessMemory("Name:\tqel-fetch\n"
                                   "VmPeak:\t  812344 kB\n"
                                   "VmHWM:\t   23456 kB\n"
                                   "VmRSS:\t   20000 kB\n"),
            23456LL * 1024);
  // Only VmHWM counts, so a text with only VmRSS has no answer.
  EXPECT_EQ(ParsePeakProcessMemory("VmRSS:\t 20000 kB\n"), -1);  // the peak, not the present
  // A value without the kB unit is refused.
  EXPECT_EQ(ParsePeakProcessMemory("VmHWM:\t 20000\n"), -1);
  EXPECT_EQ(ParsePeakProcessMemory(""), -1);
}

// The column is found by its place in the Tcp header line. The value is then taken from the same
// place in the next Tcp line: InSegs is the tenth name, so the tenth value, 123456789012, is read.
TEST(ParseTcpInSegments, FindsTheColumnByItsName) {
  const char* snmp =
      "Ip: Forwarding DefaultTTL\n"
      "Ip: 1 64\n"
      "Tcp: RtoAlgorithm RtoMin RtoMax MaxConn ActiveOpens PassiveOpens AttemptFails "
      "EstabResets CurrEstab InSegs OutSegs\n"
      "Tcp: 1 200 120000 -1 57 3 0 1 2 123456789012 9\n"
      "Udp: InDatagrams\n"
      "Udp: 5\n";
  // The expected value is above 32 bits, so the result must keep 64 bits.
  EXPECT_EQ(ParseTcpInSegments(snmp), 123456789012u);
  EXPECT_EQ(ParseTcpInSegments("Tcp: InSegs\n"), std::nullopt);          // no values
  EXPECT_EQ(ParseTcpInSegments("Tcp: InSegs\nTcp: x\n"), std::nullopt);  // not a number
  EXPECT_EQ(ParseTcpInSegments("Tcp: OutSegs\nTcp: 5\n"), std::nullopt);
  // InSegs is the second column but the value line has only one value, so nothing is returned.
  EXPECT_EQ(ParseTcpInSegments("Tcp: A InSegs\nTcp: 5\n"), std::nullopt);  // short line
  EXPECT_EQ(ParseTcpInSegments(""), std::nullopt);
}

// The TcpExt lines also have an InOctets column (value 5); only the IpExt pair may be used, so the
// answer is 98765432101.
TEST(ParseIpInOctets, ReadsTheIpExtValueLine) {
  const char* netstat =
      "TcpExt: SyncookiesSent InOctets\n"
      "TcpExt: 0 5\n"
      "IpExt: InNoRoutes InTruncatedPkts InMcastPkts OutMcastPkts InBcastPkts OutBcastPkts "
      "InOctets OutOctets\n"
      "IpExt: 0 0 0 0 0 0 98765432101 77\n";
  EXPECT_EQ(ParseIpInOctets(netstat), 98765432101u);
  EXPECT_EQ(ParseIpInOctets("IpExt: InOctets\n"), std::nullopt);
  EXPECT_EQ(ParseIpInOctets(""), std::nullopt);
}

// These read the running system, so only signs and order are checked, not exact values.
TEST(SystemCounters, AreReadableHere) {
  EXPECT_GT(GetAvailablePhysicalMemory(), 0);
  EXPECT_GT(GetPeakProcessMemory(), 0);
  EXPECT_TRUE(GetTcpInSegments().has_value());
  EXPECT_TRUE(GetIpInOctets().has_value());
  // The tick count is only required not to go backwards between two reads.
  uint64_t before = GetTickCountMs();
  EXPECT_GE(GetTickCountMs(), before);
}

}  // namespace
