/*
 * Fills a language text's placeholders. Each recognised placeholder becomes a printf conversion
 * rebuilt from its parsed flags, width and precision. The length modifier and conversion are
 * chosen by the code, not taken from the pattern. Arguments are taken in order. A number under
 * "%s" prints as decimal text, and a string under "%d" prints as a string.
 */
#include "ui/lang_format.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Placeholder {
  std::string flags;
  int width = -1;
  int precision = -1;
  char conversion = 0;
  size_t length = 0;  // characters of the pattern it covers, "%" included
};

int ReadNumber(std::string_view text, size_t* at) {
  int value = 0;
  while (*at < text.size() && text[*at] >= '0' && text[*at] <= '9') {
    // Values are capped at 99, e.g. "%123d" gets width 99.
    value = std::min(value * 10 + (text[*at] - '0'), 99);
    ++*at;
  }
  return value;
}

// The placeholder at `text[0]` ('%'); conversion 0 when there is none.
Placeholder Parse(std::string_view text) {
  Placeholder p;
  size_t at = 1;
  while (at < text.size() && std::string_view("-+ 0#").find(text[at]) != std::string_view::npos)
    p.flags += text[at++];
  if (at < text.size() && text[at] >= '0' && text[at] <= '9')
    p.width = ReadNumber(text, &at);
  if (at < text.size() && text[at] == '.') {
    ++at;
    p.precision = ReadNumber(text, &at);
  }
  // The pattern's h and l modifiers are skipped; Render adds its own.
  while (at < text.size() && (text[at] == 'h' || text[at] == 'l'))
    ++at;
  if (at < text.size() && std::string_view("diusS").find(text[at]) != std::string_view::npos) {
    p.conversion = text[at];
    // Length stays 0 for an unknown conversion, which FormatLangText sees through `conversion`
    // being 0.
    p.length = at + 1;
  }
  return p;
}

std::string Render(const Placeholder& p, const LangArg* arg) {
  std::string conversion_text = "%" + p.flags;
  if (p.width >= 0)
    conversion_text += std::to_string(p.width);
  if (p.precision >= 0)
    conversion_text += "." + std::to_string(p.precision);
  std::vector<char> out(256);
  if (!arg) {
    return {};
  } else if (const auto* number = std::get_if<long long>(&arg->value());
             number && p.conversion != 's' && p.conversion != 'S') {
    // 'd' and 'i' both become lld; 'u' becomes llu.
    conversion_text += p.conversion == 'u' ? "llu" : "lld";
    snprintf(out.data(), out.size(), conversion_text.c_str(), *number);
  } else {
    std::string text = number ? std::to_string(*number) : std::get<std::string>(arg->value());
    // 256 bytes beyond the text leave room for any width up to 99.
    out.resize(text.size() + 256);
    snprintf(out.data(), out.size(), (conversion_text + "s").c_str(), text.c_str());
  }
  return out.data();
}

}  // namespace

std::string FormatLangText(std::string_view pattern, std::initializer_list<LangArg> args) {
  std::string result;
  auto next = args.begin();
  for (size_t i = 0; i < pattern.size();) {
    if (pattern[i] != '%') {
      result += pattern[i++];
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      result += '%';
      i += 2;
      continue;
    }
    Placeholder p = Parse(pattern.substr(i));
    // A '%' that starts no known placeholder is copied as it stands and uses no argument, e.g.
    // "100% sure".
    if (!p.conversion) {
      result += pattern[i++];
      continue;
    }
    result += Render(p, next != args.end() ? &*next : nullptr);
    // Placeholders past the last argument render empty, and the iterator stays at the end.
    if (next != args.end())
      ++next;
    i += p.length;
  }
  return result;
}
