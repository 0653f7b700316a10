/*
 * Prints a property set as compact JSON. ToJson walks the map in key order and hands each value to
 * AppendValue, which picks the form from the variant's type. Numbers are printed bare, text and
 * times are quoted through JsonQuoted, and booleans become words. Text lists become arrays, and
 * nested sets print through their own ToJson.
 */
#include "telemetry/property_set.h"

#include <cstdio>
#include <ctime>
#include <type_traits>

#include "platform/clock.h"

namespace {

void AppendValue(const PropertyValue& value, std::string* out) {
  std::visit(
      [out](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        // Branches are chosen at compile time per alternative. The final else covers only the
        // `shared_ptr` to a nested set, and a null pointer prints as an empty object.
        if constexpr (std::is_same_v<T, int64_t>) {
          *out += std::to_string(v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          *out += JsonQuoted(v);
        } else if constexpr (std::is_same_v<T, bool>) {
          *out += v ? "true" : "false";
        } else if constexpr (std::is_same_v<T, AnalyticsTime>) {
          *out += JsonQuoted(LocalTimeText(v));
        } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
          *out += '[';
          for (size_t i = 0; i < v.size(); ++i) {
            // A comma goes before every item but the first. For example, {"a","b"} prints as
            // ["a","b"].
            if (i)
              *out += ',';
            *out += JsonQuoted(v[i]);
          }
          *out += ']';
        } else {
          *out += v ? v->ToJson() : "{}";
        }
      },
      value);
}

}  // namespace

const PropertyValue* PropertySet::Find(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? nullptr : &it->second;
}

void PropertySet::Merge(const PropertySet& other) {
  // Entries from `other` overwrite same-key entries. Nested sets are shared through the copied
  // pointer, which points to const.
  for (const auto& [key, value] : other.values_)
    values_[key] = value;
}

std::string PropertySet::ToJson() const {
  std::string out = "{";
  bool first = true;
  for (const auto& [key, value] : values_) {
    // The `first` flag keeps a comma from leading the object. An empty set prints as {}.
    if (!first)
      out += ',';
    first = false;
    out += JsonQuoted(key);
    out += ':';
    AppendValue(value, &out);
  }
  out += '}';
  return out;
}

std::string JsonQuoted(std::string_view text) {
  std::string out;
  // Two extra bytes for the quotes. Escapes may still grow the string.
  out.reserve(text.size() + 2);
  out += '"';
  for (char c : text) {
    switch (c) {
      case '\b':
        out += "\\b";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\f':
        out += "\\f";
        break;
      case '\r':
        out += "\\r";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        // Every other byte, including other control characters and UTF-8 bytes, is copied as is.
        // For example, `a"b` becomes `"a\"b"`.
        out += c;
    }
  }
  out += '"';
  return out;
}

std::string LocalTimeText(const AnalyticsTime& time) {
  std::tm local = LocalTimeAt(time.seconds);
  char text[64];
  // `tm_year` counts from 1900 and `tm_mon` from zero, hence the offsets. Milliseconds are
  // zero-padded, so 7 prints as "007".
  snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900,
           local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
           time.milliseconds);
  return text;
}
