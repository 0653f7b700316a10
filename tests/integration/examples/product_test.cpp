// The demo product records every start with its arguments, also when it
// cannot open a window.
#include <gtest/gtest.h>

#include "foundation/json_object.h"
#include "run_program.h"
#include "support/sysroot.h"

namespace {

// Runs the demo product and its dependent with no display. Each start must exit with status 1,
// name the version on stderr and append one JSON line to its own starts.log. Lines splits the log
// on newlines and yields no empty entry after a trailing newline. So the count of lines equals the
// count of starts.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (size_t at = 0, end; at < text.size(); at = end + 1) {
    end = text.find('\n', at);
    if (end == std::string::npos)
      end = text.size();
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

TEST(Product, RecordsEachStartAndExitsOneWithoutADisplay) {
  SysrootSandbox box;
  ScopedEnv display("DISPLAY", nullptr);
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  const std::vector<std::vector<std::string>> starts = {
      {},
      {"--from-installer", "a \"quoted\" value", "ünïcode"},
  };
  // Taken before the first start, so each record's time, in seconds, must be at or after it.
  int64_t before = time(nullptr);
  for (const auto& args : starts) {
    std::vector<std::string> argv{BinPath("Vantorix")};
    argv.insert(argv.end(), args.begin(), args.end());
    ProgramEnd end = RunProgram(argv);
    EXPECT_TRUE(end.exited);
    EXPECT_EQ(end.status, 1);
    EXPECT_NE(end.err.find("Vantorix 2.1.0.15: no display"), std::string::npos) << end.err;
  }
  std::vector<std::string> lines = Lines(ReadFile(box.Path("/var/lib/vantorix/starts.log")));
  // One line per start: the log is appended to, never rewritten.
  ASSERT_EQ(lines.size(), starts.size());
  for (size_t i = 0; i < lines.size(); ++i) {
    CJsonObject record;
    ASSERT_TRUE(record.ParseText(lines[i])) << lines[i];
    int64_t time = 0;
    EXPECT_TRUE(record.GetMember("time", time));
    EXPECT_GE(time, before);
    CJsonObject& args = record.Child("args");
    ASSERT_EQ(args.ArraySize(), static_cast<int>(starts[i].size())) << lines[i];
    for (int a = 0; a < args.ArraySize(); ++a) {
      CJsonObject holder;
      // Each array element is wrapped as the value of "v", so GetMember decodes the JSON string,
      // with its escaped quotes and non-ASCII letters, back to the exact argument.
      ASSERT_TRUE(holder.ParseText("{\"v\": " + args.Child(a).ToCompactText() + "}"));
      std::string value;
      holder.GetMember("v", value);
      EXPECT_EQ(value, starts[i][a]);
    }
  }
  // The dependent keeps a record of its own.
  EXPECT_EQ(RunProgram({BinPath("Velmora"), "x"}).status, 1);
  // The dependent's start leaves exactly one line in its separate log.
  EXPECT_EQ(Lines(ReadFile(box.Path("/var/lib/velmora/starts.log"))).size(), 1u);
}

}  // namespace
