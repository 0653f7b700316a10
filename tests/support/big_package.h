// A product package large enough for the download engine's checkpoints,
// served from the world's files: the product's setup with a block of random
// bytes among its resources, offered by the runtime document instead of the
// demo package. And the check that a resumed download asked only for what
// its record lacked.
#ifndef QEL_TESTS_SUPPORT_BIG_PACKAGE_H_
#define QEL_TESTS_SUPPORT_BIG_PACKAGE_H_

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/digest.h"
#include "integration/installer/run_tool.h"
#include "support/world.h"

struct BigPackage {
  std::string name;  // under the world's files
  int64_t size = 0;
  std::string md5;  // upper-case hex
};

// Builds the world's file `name` from the built product setup and 64 MiB of
// padding (made at `scratch` first).
inline BigPackage MakeBigPackage(const TestWorld& world,
                                 const std::string& name,
                                 const std::string& scratch) {
  world.MakeFile(name, 64 * 1024 * 1024, 5);
  std::filesystem::rename(world.root() + name, scratch);
  std::string big = world.root() + name;
  std::filesystem::copy_file(BinPath("vantorix-setup"), big,
                             std::filesystem::copy_options::overwrite_existing);
  EXPECT_EQ(RunTool({"qel-res", "set", big, "DATA/padding", scratch}).code, 0);
  std::filesystem::remove(scratch);
  std::string bytes = ReadFile(big);
  Digest digest(Digest::kMd5);
  digest.Update(bytes.data(), bytes.size());
  return BigPackage{name, static_cast<int64_t>(bytes.size()), ToHex(digest.Final(), true)};
}

// The runtime document offers `package` as the product's package (the
// world's /__world/runtime overrides, until cleared).
inline void OfferInRuntime(const TestWorld& world, const BigPackage& package) {
  std::string url = world.HttpUrl("/files/" + package.name);
  world_http::Request(world.HttpUrl("/__world/runtime"),
                      "{\"download_url\": \"" + url + "\", \"download_url_x64\": \"" + url +
                          "\", \"md5\": \"" + package.md5 + "\", \"md5_64\": \"" + package.md5 +
                          "\", \"filesize\": \"" + std::to_string(package.size) + "\"}");
}

// Expects every ranged GET of `requests` to ask only for bytes that
// `missing` (first -> last, from the resume record) lacked; returns how many
// bytes they asked for in all, each counted once. (What the world wrote is
// no measure: on loopback a range that is split is sent on into the
// socket's buffers.)
inline int64_t BytesAskedOfMissing(const std::map<int64_t, int64_t>& missing,
                                   const std::vector<WorldRequest>& requests) {
  std::map<int64_t, int64_t> ranges;
  for (const WorldRequest& request : requests) {
    long long first = 0, last = 0;
    if (request.method == "GET" &&
        sscanf(request.range.c_str(), "bytes=%lld-%lld", &first, &last) == 2)
      ranges[first] = last;
  }
  int64_t asked = 0;
  int64_t covered_to = -1;
  for (const auto& [first, last] : ranges) {
    auto gap = missing.upper_bound(first);
    EXPECT_NE(gap, missing.begin()) << "bytes " << first << " were in the file already";
    if (gap == missing.begin())
      continue;
    --gap;
    EXPECT_LE(last, gap->second) << "bytes to " << last << " were in the file already";
    if (last > covered_to) {
      asked += last - std::max<int64_t>(first, covered_to + 1) + 1;
      covered_to = last;
    }
  }
  return asked;
}

#endif  // QEL_TESTS_SUPPORT_BIG_PACKAGE_H_
