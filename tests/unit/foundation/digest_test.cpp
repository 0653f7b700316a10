/*
 * Tests the digest helpers. Md5Hex and Sha256Hex are checked against known vectors, and streaming
 * updates of a Digest are compared with the one-shot result. Two readers of comma-separated MD5
 * lists are also covered: one matches a digest against whole entries, the other asks whether any
 * entry is a well-formed digest.
 */
#include "foundation/digest.h"

#include <gtest/gtest.h>

namespace {

TEST(Digest, KnownVectors) {
  // Md5Hex gives uppercase digits by default, and passing false gives lowercase.
  EXPECT_EQ(Md5Hex(""), "D41D8CD98F00B204E9800998ECF8427E");
  EXPECT_EQ(Md5Hex("abc", false), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Digest, StreamingEqualsOneShot) {
  // Fills a mebibyte with varied bytes. Feeding it in 4093-byte chunks, which do not divide 1 MiB,
  // puts chunk edges at odd offsets and makes the last Update short.
  std::string data(1 << 20, '\0');
  for (size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<char>(i * 131 + 7);
  Digest md5(Digest::kMd5);
  for (size_t pos = 0; pos < data.size(); pos += 4093)
    md5.Update(std::string_view(data).substr(pos, 4093));
  // ToHex with true gives the same uppercase form as Md5Hex's default.
  EXPECT_EQ(ToHex(md5.Final(), true), Md5Hex(data));
}

TEST(Md5ListContains, MatchesWholeDigestsOfTheList) {
  const std::string a = "900150983CD24FB0D6963F7D28E17F72";
  const std::string b = "D41D8CD98F00B204E9800998ECF8427E";
  EXPECT_TRUE(Md5ListContains(a, a));
  // Matching ignores case and spaces after a comma. A digest must equal a whole entry, never a
  // prefix or part of two run-together digests.
  EXPECT_TRUE(Md5ListContains("900150983cd24fb0d6963f7d28e17f72", a));
  EXPECT_TRUE(Md5ListContains(a + "," + b, b));
  EXPECT_TRUE(Md5ListContains(b + ", " + a, a));
  EXPECT_FALSE(Md5ListContains(a + b, b.substr(0, 16)));
  EXPECT_FALSE(Md5ListContains(a, ""));  // an unreadable file never passes
  EXPECT_FALSE(Md5ListContains("", ""));
  EXPECT_FALSE(Md5ListContains(a, b));
}

}  // namespace

TEST(Md5ListHasDigest, OnlyAnEntryOfThirtyTwoHexDigitsCounts) {
  // An entry counts only when it has exactly 32 hex digits after surrounding spaces are trimmed,
  // in either case. Malformed neighbours in the list do not stop a match.
  struct Case {
    const char* list;
    bool has;
  } cases[] = {
      {"", false},
      {",", false},
      {" , ", false},
      {"900150983CD24FB0D6963F7D28E17F72", true},
      {",900150983cd24fb0d6963f7d28e17f72", true},
      {"  900150983cd24fb0d6963f7d28e17f72 ,x", true},
      {"900150983cd24fb0d6963f7d28e17f7", false},
      {"900150983cd24fb0d6963f7d28e17f72a", false},
      {"900150983cd24fb0d6963f7d28e17fzz", false},
      {"0123456789ABCDEF0123456789ABCDEF, 900150983cd24fb0", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Md5ListHasDigest(c.list), c.has) << c.list;
}
