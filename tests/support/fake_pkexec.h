// A stand-in for pkexec: a script that records its arguments and either
// exits with a given code or runs them with an emptied environment, as the
// real one does after the password prompt.
#ifndef QEL_TESTS_SUPPORT_FAKE_PKEXEC_H_
#define QEL_TESTS_SUPPORT_FAKE_PKEXEC_H_

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

class FakePkexec {
 public:
  // Exits with `code`; kRun: runs its arguments instead.
  static constexpr int kRun = -1;

  explicit FakePkexec(int code) {
    std::string end =
        code == kRun ? "exec /usr/bin/env -i \"$@\"\n" : "exit " + std::to_string(code) + "\n";
    WriteFile(path(), "#!/bin/sh\nprintf '%s\\0' \"$@\" > \"" + record() + "\"\n" + end);
    std::filesystem::permissions(path(), std::filesystem::perms::owner_all);
  }
  const std::string& folder() const { return dir_.path(); }
  std::string path() const { return dir_.path() + "pkexec"; }
  bool ran() const { return std::filesystem::exists(record()); }
  // Its arguments after argv[0].
  std::vector<std::string> args() const {
    std::vector<std::string> list;
    std::string text = ReadFile(record());
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\0', at);
      list.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return list;
  }

 private:
  std::string record() const { return dir_.path() + "pkexec.args"; }
  TempDir dir_;
};

#endif  // QEL_TESTS_SUPPORT_FAKE_PKEXEC_H_
