/*
 * Tests the resume record that follows a partly fetched package in its file. EncodeResumeRecord
 * writes each (start, end) entry as two little-endian 64-bit values, then the entry count.
 * ReadResumeRecord reads the record from just past the package's total size and fills a map keyed
 * by start. It rejects the whole record when any part is malformed or describes an impossible
 * range. RemoveResumeRecord cuts the file back to the package. The fixture writes kTotal package
 * bytes followed by a chosen tail, so each case varies only the record.
 */
#include "engine/resume_record.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace ns_Drav {
namespace {

// Builds the eight little-endian bytes of value. For example, 0x0102 gives 0x02, 0x01 and then six
// zero bytes.
std::string Int64(int64_t value) {
  std::string out;
  for (int i = 0; i < 8; ++i)
    out.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xff));
  return out;
}

TEST(EncodeResumeRecord, WritesLittleEndianEntriesThenTheirCount) {
  // The second entry's values go beyond 32 bits, so the high half of each 64-bit field is
  // exercised.
  std::string record = EncodeResumeRecord({{0x0102, 0x0304}, {5LL << 32, (5LL << 32) + 9}});
  ASSERT_EQ(record.size(), 2 * 16 + 8u);
  EXPECT_EQ(record.substr(0, 16), Int64(0x0102) + Int64(0x0304));
  EXPECT_EQ(record.substr(16, 16), Int64(5LL << 32) + Int64((5LL << 32) + 9));
  EXPECT_EQ(record.substr(32), Int64(2));
  // The low byte comes first, so the encoding of 0x0102 begins with 0x02.
  EXPECT_EQ(record.substr(0, 2), std::string("\x02\x01", 2));
}

class ReadResumeRecordTest : public ::testing::Test {
 protected:
  static constexpr int64_t kTotal = 1000;
  // A package of kTotal bytes with `tail` after it.
  bool Read(const std::string& tail) {
    WriteFile(path_, std::string(kTotal, 'p') + tail);
    return ReadResumeRecord(PlatformFileCalls(), path_, kTotal, false, &entries_);
  }
  TempDir dir_;
  std::string path_ = dir_.path() + "pkg.exe.~P2S";
  std::map<int64_t, int64_t> entries_;
};

TEST_F(ReadResumeRecordTest, ReadsAWholeRecord) {
  // The entries are written out of order, and the map returns them ordered by start.
  ASSERT_TRUE(Read(EncodeResumeRecord({{500, 599}, {100, 199}, {900, 999}})));
  EXPECT_EQ(entries_, (std::map<int64_t, int64_t>{{100, 199}, {500, 599}, {900, 999}}));
}

TEST_F(ReadResumeRecordTest, IgnoresDamagedRecords) {
  struct Case {
    const char* what;
    std::string tail;
  } cases[] = {
      {"no record: the file is exactly the package", ""},
      {"count of zero", EncodeResumeRecord({})},
      {"negative count", Int64(-1)},
      {"count larger than the tail", EncodeResumeRecord({{1, 2}}).substr(0, 16) + Int64(2)},
      {"tail longer than the record says", "x" + EncodeResumeRecord({{1, 2}})},
      {"short tail", std::string("\x01\x00\x00", 3)},
      {"start after end", EncodeResumeRecord({{20, 10}})},
      {"start past the package", EncodeResumeRecord({{1001, 1001}})},
      {"end past the package", EncodeResumeRecord({{10, 1001}})},
      {"negative start", EncodeResumeRecord({{-5, 10}})},
      {"lengths above the package size", EncodeResumeRecord({{0, 999}, {0, 999}})},
      {"one bad entry among good ones", EncodeResumeRecord({{0, 9}, {30, 20}, {40, 49}})},
      {"entries that overlap", EncodeResumeRecord({{0, 9}, {5, 14}})},
      {"one start twice", EncodeResumeRecord({{0, 99}, {0, 9}})},
      {"only the byte past the package", EncodeResumeRecord({{1000, 1000}})},
  };
  // Each case must fail. The tail must be exactly the size the count implies, and a single bad
  // entry rejects the whole record. Overlapping ranges, a repeated start and lengths adding up to
  // more than the package are also rejected.
  for (const Case& c : cases)
    EXPECT_FALSE(Read(c.tail)) << c.what;
  // A missing file fails in the same way.
  EXPECT_FALSE(
      ReadResumeRecord(PlatformFileCalls(), dir_.path() + "missing", kTotal, false, &entries_));
}

TEST_F(ReadResumeRecordTest, AcceptsAnEndAtTheTotalSizeButKeepsItInside) {
  // An end equal to kTotal (1000) is accepted but stored as 999, the last byte inside the package.
  // An entry lying wholly at byte 1000 is rejected above.
  ASSERT_TRUE(Read(EncodeResumeRecord({{990, 1000}})));
  EXPECT_EQ(entries_, (std::map<int64_t, int64_t>{{990, 999}}));
}

TEST_F(ReadResumeRecordTest, RemoveCutsTheFileBackToThePackage) {
  WriteFile(path_, std::string(kTotal, 'p') + EncodeResumeRecord({{1, 2}}));
  EngineTiming timing;
  EXPECT_TRUE(
      RemoveResumeRecord(PlatformFileCalls(), path_, kTotal, timing, [](int64_t) { return true; }));
  // After removal, only the kTotal package bytes remain.
  EXPECT_EQ(ReadFile(path_), std::string(kTotal, 'p'));
}

}  // namespace
}  // namespace ns_Drav
