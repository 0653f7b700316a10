/*
 * Splits and normalises POSIX path text without touching the file system. Each function works on
 * the last "/" and, for stem and extension, on the last "." of the name.
 */
#include "foundation/path.h"

#include <vector>

std::string_view FileNameOf(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

// A name such as ".bashrc" has an empty stem and ".bashrc" as its extension; "a.tar.gz" gives
// "a.tar" and ".gz".
std::string FileStem(std::string_view path) {
  std::string_view name = FileNameOf(path);
  size_t dot = name.rfind('.');
  return std::string(dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string FileExtension(std::string_view path) {
  std::string_view name = FileNameOf(path);
  size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string() : std::string(name.substr(dot));
}

std::string WithTrailingSlash(std::string path) {
  if (!path.empty() && path.back() != '/')
    path.push_back('/');
  return path;
}

std::string WithoutTrailingSlash(std::string path) {
  // "///" becomes "/".
  while (path.size() > 1 && path.back() == '/')
    path.pop_back();
  return path;
}

std::string NormalizeFolder(const std::string& path) {
  if (path.empty() || path[0] != '/')
    return {};
  std::vector<std::string> parts;
  size_t start = 1;
  // Running until start passes the size handles the last part when there is no trailing slash. A
  // ".." at the root is dropped and empty parts are skipped, so "/../x//y" gives "/x/y/".
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos)
      end = path.size();
    std::string part = path.substr(start, end - start);
    if (part == "..") {
      if (!parts.empty())
        parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = "/";
  for (const std::string& part : parts)
    out += part + "/";
  return out;
}
