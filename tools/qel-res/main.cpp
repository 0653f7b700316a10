// qel-res: lists, extracts and replaces the resources appended to a built
// executable.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "foundation/file_util.h"
#include "platform/resources.h"

namespace {

constexpr const char* kUsage =
    "usage: qel-res list EXE\n"
    "       qel-res get EXE TYPE/ID [OUTFILE]\n"
    "       qel-res set EXE TYPE/ID FILE [TYPE/ID FILE]...\n"
    "       qel-res remove EXE TYPE/ID\n"
    "       qel-res set-version EXE A.B.C.D\n"
    "\n"
    "Resources are the entries of a zip archive appended to EXE, named TYPE/ID\n"
    "(XML/106 product configuration, XML/131 language texts, XML/140 service\n"
    "addresses, ZIPRES/133 skin) and VERSION. `get` writes to standard output\n"
    "without OUTFILE. `set` replaces or adds each entry; EXE is rewritten once,\n"
    "beside itself, and renamed into place. Exit status 0 on success, 1 otherwise.\n";

// Prints the message and returns 1, so callers can return it as the exit status.
int Fail(const std::string& message) {
  fprintf(stderr, "qel-res: %s\n", message.c_str());
  return 1;
}

// Any status other than kMissing reads as damaged.
const char* StatusText(ResourceStatus status) {
  return status == ResourceStatus::kMissing ? "not found" : "unreadable or damaged";
}

// "A.B.C.D", each part 0 to 65535 as in a version resource.
bool IsVersion(const std::string& text) {
  unsigned parts[4];
  char tail = 0;
  if (sscanf(text.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) != 4)
    return false;
  for (unsigned p : parts) {
    if (p > 65535)
      return false;
  }
  // %u skips leading spaces and takes a sign, which this refuses: "1. 2.3.4" parses above but
  // fails here.
  return text.find_first_not_of("0123456789.") == std::string::npos;
}

int List(const std::string& exe) {
  std::vector<ResourceEntry> entries;
  ResourceStatus status = ListResources(exe, &entries);
  // Only kUnreadable fails; any other status lists whatever ListResources stored and exits 0.
  if (status == ResourceStatus::kUnreadable)
    return Fail(exe + ": resource archive " + StatusText(status));
  for (const ResourceEntry& e : entries)
    printf("%-16s %llu\n", e.name.c_str(), static_cast<unsigned long long>(e.size));
  return 0;
}

int Get(const std::string& exe, const std::string& name, const char* out_path) {
  std::string bytes;
  ResourceStatus status = ReadResource(exe, name, &bytes);
  if (status != ResourceStatus::kOk)
    return Fail(exe + ": " + name + " " + StatusText(status));
  if (!out_path) {
    // Both the byte count and the flush are checked, so a closed pipe gives status 1.
    return fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && fflush(stdout) == 0
               ? 0
               : Fail("cannot write to standard output");
  }
  std::ofstream out(out_path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The stream state after close covers failures to open, write or flush.
  out.close();
  return out ? 0 : Fail(std::string(out_path) + ": cannot write");
}

// Applies `change` to the entries of `exe` and writes them back.
template <typename Change>
int Update(const std::string& exe, Change change) {
  // The whole archive is read into a map and edited in memory; a failed read or change returns
  // before WriteResources, so EXE stays untouched.
  std::map<std::string, std::string> entries;
  ResourceStatus status = ReadAllResources(exe, &entries);
  if (status != ResourceStatus::kOk)
    return Fail(exe + ": resource archive " + StatusText(status));
  std::string error;
  if (!change(entries, &error))
    return Fail(error);
  if (!WriteResources(exe, entries, &error))
    return Fail(error);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  // Without arguments the usage goes to stderr with status 1; when help is asked for, it goes to
  // stdout with 0.
  if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    fputs(kUsage, args.empty() ? stderr : stdout);
    return args.empty() ? 1 : 0;
  }
  const std::string& command = args[0];
  if (command == "list" && args.size() == 2)
    return List(args[1]);
  if (command == "get" && (args.size() == 3 || args.size() == 4))
    return Get(args[1], args[2], args.size() == 4 ? args[3].c_str() : nullptr);
  // The command, EXE and whole TYPE/ID FILE pairs make an even count, e.g. "set a.exe XML/106
  // c.xml" is 4.
  if (command == "set" && args.size() >= 4 && args.size() % 2 == 0) {
    // Every file is read before the executable is touched.
    std::map<std::string, std::string> changed;
    for (size_t i = 2; i < args.size(); i += 2) {
      std::string data;
      // A nonzero result from ReadWholeFile is the error number, turned into text for the message.
      if (int error = ReadWholeFile(args[i + 1], &data))
        return Fail(args[i + 1] + ": " + ErrnoText(error));
      // The size limit is checked for each file before anything is written.
      if (data.size() > kMaxResourceSize)
        return Fail(args[i + 1] + ": larger than 64 MiB");
      // A name given twice keeps its last file.
      changed[args[i]] = std::move(data);
    }
    return Update(args[1], [&](std::map<std::string, std::string>& entries, std::string*) {
      // Named entries are replaced or added; all others keep their bytes.
      for (auto& [name, data] : changed)
        entries[name] = std::move(data);
      return true;
    });
  }
  if (command == "remove" && args.size() == 3) {
    return Update(args[1], [&](std::map<std::string, std::string>& entries, std::string* error) {
      // erase returns 0 when no entry has that name.
      if (entries.erase(args[2]) == 0) {
        *error = args[1] + ": " + args[2] + " not found";
        return false;
      }
      return true;
    });
  }
  if (command == "set-version" && args.size() == 3) {
    if (!IsVersion(args[2]))
      return Fail(args[2] + ": not a version A.B.C.D");
    return Update(args[1], [&](std::map<std::string, std::string>& entries, std::string*) {
      // The version text itself is stored as the VERSION entry, replacing any earlier one.
      entries["VERSION"] = args[2];
      return true;
    });
  }
  // Unknown commands and wrong argument counts end here.
  fputs(kUsage, stderr);
  return 1;
}
