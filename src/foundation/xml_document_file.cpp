// Whole-file reading and writing of document texts, with UTF-8 checked on
// the way in and out.
#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <string_view>

#include "foundation/file_util.h"
#include "foundation/text.h"
#include "foundation/xml_document.h"

namespace {

// Mode for the written file in octal: the owner may read and write, everyone else may only read.
constexpr unsigned kFileMode = 0644;

// Returns false so that every caller can end with `return Fail(...)`; `result` is filled only when
// the caller asked for it.
bool Fail(int error, std::string* result) {
  if (result)
    *result = ErrnoText(error);
  return false;
}

}  // namespace

bool XmlDocument::ReadTextFile(const std::string& path, std::string& text, std::string* result) {
  // Cleared up front so that `text` is empty on every failed read.
  text.clear();
  try {
    std::string bytes;
    if (int error = ReadWholeFile(path, &bytes))
      return Fail(error, result);
    // `chars` is the decoded character count, reported next to the byte count in `result`.
    uint64_t chars = DecodeUtf8(bytes, text, true);
    if (result)
      *result = std::to_string(bytes.size()) + " bytes to " + std::to_string(chars) + " wide chars";
    return true;
  } catch (const std::bad_alloc&) {
    // Cleared again because decoding may have filled part of `text` before memory ran out; an
    // allocation failure is reported like any other error, as ENOMEM.
    text.clear();
    return Fail(ENOMEM, result);
  }
}

bool XmlDocument::WriteTextFile(const std::string& path,
                                const std::string& text,
                                std::string* result) {
  try {
    std::string bytes;
    uint64_t chars = DecodeUtf8(text, bytes, false);
    // When the replacement fails, `result` holds only the error message and not the count.
    if (int error = ReplaceFile(path, bytes, kFileMode))
      return Fail(error, result);
    if (result)
      *result = std::to_string(chars) + " wide chars to " + std::to_string(bytes.size()) + " bytes";
    return true;
  } catch (const std::bad_alloc&) {
    return Fail(ENOMEM, result);
  }
}
