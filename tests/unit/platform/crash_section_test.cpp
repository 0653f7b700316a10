/*
 * Tests that fault signals map to exception codes and printable names, and that FindCrashSection
 * locates an address in the image and section holding it. Each lookup fills a CrashSection with
 * found, module, section and offset. The cases cover this program's own code and data, a libc
 * function, and addresses that lie in no image at all.
 */
#include "platform/crash_section.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/auxv.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/signal_codes.h"

namespace {

// noinline keeps First and Second as separate functions with their own addresses in .text, so
// there are two real code addresses whose offsets can be compared.
[[gnu::noinline]] int First(int x) {
  return x * 3 + 1;
}

[[gnu::noinline]] int Second(int x) {
  return x * 5 + 2;
}

int g_data = 7;
// An array of pointers to string literals needs relocation at load time, so it lands in a section
// whose name is longer than eight characters and begins with .data.re.
const char* const g_relocated[] = {"a", "b"};

uint64_t Address(const void* p) {
  return reinterpret_cast<uint64_t>(p);
}

// SIGTERM has no entry of its own: its code is the signal number ORed into 0xC0000000, and its
// name falls back to "signal".
TEST(SignalCodes, FaultSignalsMapToExceptionCodes) {
  struct Case {
    int sig;
    uint32_t code;
    const char* name;
  } cases[] = {
      {SIGSEGV, 0xC0000005, "SIGSEGV"}, {SIGBUS, 0xC0000006, "SIGBUS"},
      {SIGILL, 0xC000001D, "SIGILL"},   {SIGFPE, 0xC0000094, "SIGFPE"},
      {SIGABRT, 0xC0000409, "SIGABRT"}, {SIGTERM, 0xC0000000u | SIGTERM, "signal"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExceptionCodeOfSignal(c.sig), c.code) << c.sig;
    EXPECT_STREQ(FaultSignalName(c.sig), c.name) << c.sig;
  }
}

TEST(FindCrashSection, FunctionsAndDataOfThisProgramAreInItsSections) {
  std::string self = std::filesystem::canonical("/proc/self/exe").string();
  CrashSection first;
  // The +1 moves the address off the function's first byte. The second lookup then expects the
  // offsets to differ by the address gap minus that byte. For example, with First at 0x1000 and
  // Second at 0x1040, the offsets differ by 0x3F.
  FindCrashSection(Address(reinterpret_cast<void*>(&First)) + 1, &first);
  ASSERT_TRUE(first.found);
  EXPECT_EQ(first.module, self);
  EXPECT_STREQ(first.section, ".text");

  // Offsets inside one section move with the addresses.
  CrashSection second;
  FindCrashSection(Address(reinterpret_cast<void*>(&Second)), &second);
  ASSERT_TRUE(second.found);
  EXPECT_EQ(int64_t{second.offset} - int64_t{first.offset},
            static_cast<int64_t>(Address(reinterpret_cast<void*>(&Second)) -
                                 Address(reinterpret_cast<void*>(&First)) - 1));

  CrashSection data;
  FindCrashSection(Address(&g_data), &data);
  ASSERT_TRUE(data.found);
  EXPECT_STREQ(data.section, ".data");

  // Longer names keep their first eight characters.
  CrashSection relocated;
  FindCrashSection(Address(&g_relocated[1]), &relocated);
  ASSERT_TRUE(relocated.found);
  EXPECT_STREQ(relocated.section, ".data.re");
}

TEST(FindCrashSection, SharedLibraryCodeNamesTheLibrary) {
  CrashSection where;
  // getauxval lives in libc, so the module must name the libc shared object rather than this
  // executable.
  FindCrashSection(Address(reinterpret_cast<void*>(&getauxval)), &where);
  ASSERT_TRUE(where.found);
  EXPECT_NE(std::string(where.module).find("libc.so"), std::string::npos) << where.module;
  EXPECT_STREQ(where.section, ".text");
}

TEST(FindCrashSection, AddressesInNoImageAreUnknown) {
  int on_stack = 0;
  auto on_heap = std::make_unique<int>(0);
  // A stack slot, a heap block, address zero and address 16 all lie outside every loaded image.
  for (uint64_t address : {Address(&on_stack), Address(on_heap.get()), uint64_t{0}, uint64_t{16}}) {
    CrashSection where;
    where.offset = 99;
    FindCrashSection(address, &where);
    EXPECT_FALSE(where.found) << address;
    EXPECT_STREQ(where.module, "-");
    EXPECT_STREQ(where.section, "-");
    EXPECT_EQ(where.offset, 0u);
  }
}

}  // namespace
