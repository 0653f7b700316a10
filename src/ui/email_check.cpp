/*
 * Checks an address in three parts. The local part is word characters up to the first '@',
 * followed by a domain of at least two dot-separated words.
 */
#include "ui/email_check.h"

namespace {

bool IsWordChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

// One or more word characters in [begin, end).
bool IsWord(const std::string& text, size_t begin, size_t end) {
  if (begin >= end)
    return false;
  for (size_t i = begin; i < end; ++i) {
    if (!IsWordChar(text[i]))
      return false;
  }
  return true;
}

// A domain of at least two words joined by single dots.
bool IsDomain(const std::string& text, size_t begin) {
  size_t dot = text.find('.', begin);
  // E.g. "example.com" passes, while "com" fails here because it has no dot.
  if (dot == std::string::npos || !IsWord(text, begin, dot))
    return false;
  while (dot != std::string::npos) {
    size_t start = dot + 1;
    dot = text.find('.', start);
    // An empty word fails, so "a..b" and a trailing dot like "a.b." are rejected.
    if (!IsWord(text, start, dot == std::string::npos ? text.size() : dot))
      return false;
  }
  return true;
}

}  // namespace

EmailCheck CheckEmailAddress(const std::string& address) {
  if (address.empty())
    return EmailCheck::kEmpty;
  // The limit counts bytes, so multibyte UTF-8 characters use it up faster.
  if (address.size() > kMaxEmailBytes)
    return EmailCheck::kTooLong;
  size_t at = address.find('@');
  // A second '@' in the domain fails, since '@' is not a word character.
  if (at == std::string::npos || !IsWord(address, 0, at) || !IsDomain(address, at + 1))
    return EmailCheck::kMalformed;
  return EmailCheck::kValid;
}
