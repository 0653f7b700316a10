// The runtime checker the installer carries (resource EXE 105) and runs
// when a product needs runtime version 2.0: it reads its configuration
// (its own path + ".config", resource XML 109), then checks, one step after
// the other, that a runtime the configuration supports is registered, that
// InstallRoot names its folder and that the runtime's files are there. A
// line on standard output after each step; exit 0 when all pass, else -1
// after "Check runtime 2.0 Error:" and the reason.
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/xml_document.h"
#include "platform/file_system.h"
#include "platform/registry.h"

namespace {

constexpr const char* kSetupKey = "Software\\Microsoft\\NET Framework Setup\\NDP\\";
constexpr const char* kFrameworkKey = "SOFTWARE\\Microsoft\\.NETFramework";

struct Failure {
  std::string reason;
};

std::vector<std::string> SupportedRuntimes(const std::string& config_path, Failure* failure) {
  std::string text;
  XmlDocument doc;
  std::vector<std::string> versions;
  if (!XmlDocument::ReadTextFile(config_path, text) || !doc.SetDocument(text) ||
      !doc.FindElement("configuration") || !doc.IntoElement() || !doc.FindElement("startup") ||
      !doc.IntoElement()) {
    failure->reason = "no configuration at " + config_path;
    return versions;
  }
  while (doc.FindElement("supportedRuntime"))
    versions.push_back(doc.GetAttribute("version"));
  if (versions.empty())
    failure->reason = "the configuration names no runtime";
  return versions;
}

// The setup key of a supported runtime ("v4.0" is kept under "v4\Full").
std::string SetupKeyOf(const std::string& version) {
  return kSetupKey + (version.rfind("v4", 0) == 0 ? std::string("v4\\Full") : version);
}

bool Registered(const std::string& version) {
  RegKey key;
  uint32_t install = 0;
  return key.Open(RegRoot::kLocalMachine, SetupKeyOf(version)) &&
         key.ReadDword("Install", &install) && install == 1;
}

int Fail(const Failure& failure) {
  printf("Check runtime 2.0 Error:%s\n", failure.reason.c_str());
  return -1;
}

}  // namespace

int main(int, char** argv) {
  Failure failure;
  std::vector<std::string> versions = SupportedRuntimes(std::string(argv[0]) + ".config", &failure);
  if (versions.empty())
    return Fail(failure);
  printf("configuration: %zu runtimes\n", versions.size());

  std::string found;
  for (const std::string& version : versions) {
    if (found.empty() && Registered(version))
      found = version;
  }
  if (found.empty())
    return Fail({"no supported runtime is registered"});
  printf("registered: %s\n", found.c_str());

  RegKey framework;
  std::string root;
  if (!framework.Open(RegRoot::kLocalMachine, kFrameworkKey) ||
      !framework.ReadString("InstallRoot", &root) || root.empty()) {
    return Fail({"InstallRoot is not set"});
  }
  printf("install root: %s\n", root.c_str());

  std::string file = root + (root.back() == '/' ? "" : "/") + QEL_RUNTIME_FILE;
  if (!IsRegularFile(file))
    return Fail({"missing " + file});
  printf("files: %s\n", file.c_str());
  return 0;
}
