/*
 * Validates analytics events and turns them into records for the record queue. Create checks the
 * distinct id first and builds a client only when it passes, and the client then seeds its super
 * properties with "$lib" and "$lib_version". Track checks the event name and each property, and
 * merges the surviving properties into a copy of the super properties. It then lifts "$time" and
 * "$project" out into top-level fields and queues one JSON text per event. super_lock_ guards the
 * super properties that RegisterSuperProperties and Track share.
 */
#include "telemetry/analytics_client.h"

#include <cstdio>
#include <utility>

#include "platform/clock.h"

namespace {

// These limits count bytes, because they are compared with string sizes: an 8192-byte value passes
// kMaxText and an 8193-byte one does not.
constexpr size_t kMaxDistinctId = 255;
constexpr size_t kMaxName = 100;
constexpr size_t kMaxText = 8192;

bool IsNameStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
}

bool IsNameChar(char c) {
  return IsNameStart(c) || (c >= '0' && c <= '9');
}

// Length of the sequence at `text[i]` when well-formed, else 0.
size_t Utf8SequenceLength(std::string_view text, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = byte(i);
  // Other control bytes and 0x7F fall through and are refused below. So are the continuation bytes
  // 0x80 to 0xBF as leads, and the leads 0xC0, 0xC1 and 0xF5 and above.
  if (c == '\t' || c == '\n' || c == '\r' || (c >= 0x20 && c < 0x7F))
    return 1;
  size_t length = 0;
  // low and high bound only the second byte, and the leads E0, ED, F0 and F4 narrow them. E0 80 80
  // fails because 0x80 is below 0xA0.
  unsigned char low = 0x80, high = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0)
      low = 0xA0;  // overlong
    if (c == 0xED)
      high = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0)
      low = 0x90;  // overlong
    if (c == 0xF4)
      high = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is refused before any byte past the end is read.
  if (i + length > text.size())
    return 0;
  if (byte(i + 1) < low || byte(i + 1) > high)
    return 0;
  for (size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
      return 0;
  }
  return length;
}

}  // namespace

bool IsValidUtf8(std::string_view text) {
  // Steps over one whole sequence at a time, so a continuation byte is never taken as a lead. An
  // empty text is valid.
  for (size_t i = 0; i < text.size();) {
    size_t length = Utf8SequenceLength(text, i);
    if (length == 0)
      return false;
    i += length;
  }
  return true;
}

std::string CheckDistinctId(std::string_view id) {
  if (id.empty())
    return "The Distinct ID is empty.";
  if (id.size() > kMaxDistinctId)
    return "The Distinct ID is too long, max length is 255.";
  return std::string();
}

std::string CheckName(std::string_view what, std::string_view name) {
  std::string prefix = "The " + std::string(what);
  // Empty and too long share one message. "1abc" passes the length test but fails the
  // first-character test, while "$time" passes both.
  if (name.empty() || name.size() > kMaxName)
    return prefix + " is empty or too long, max length is 100";
  bool valid = IsNameStart(name[0]);
  for (size_t i = 1; valid && i < name.size(); ++i)
    valid = IsNameChar(name[i]);
  return valid ? std::string() : prefix + " need to be a valid variable name.";
}

std::string CheckTextValue(std::string_view key, std::string_view value) {
  std::string head = "String property '" + std::string(key) + "' is ";
  // Length is checked before UTF-8, so a value that is both too long and malformed reports only
  // the length.
  if (value.size() > kMaxText)
    return head + "too long, value: " + std::string(value);
  if (!IsValidUtf8(value))
    return head + "not valid UTF-8 string, value: " + std::string(value);
  return std::string();
}

std::unique_ptr<AnalyticsClient> AnalyticsClient::Create(AnalyticsClientOptions options) {
  std::string problem = CheckDistinctId(options.distinct_id);
  // Diagnose is a member and no client exists yet, so its stderr fallback is repeated here.
  if (!problem.empty()) {
    if (options.queue.diagnostic)
      options.queue.diagnostic(problem);
    else
      fprintf(stderr, "%s\n", problem.c_str());
    return nullptr;
  }
  return std::unique_ptr<AnalyticsClient>(new AnalyticsClient(std::move(options)));
}

AnalyticsClient::AnalyticsClient(AnalyticsClientOptions options)
    : options_(std::move(options)), queue_(options_.queue) {
  super_.SetText("$lib", "cpp");
  super_.SetText("$lib_version", "0.8");
}

void AnalyticsClient::Diagnose(const std::string& message) const {
  if (options_.queue.diagnostic)
    options_.queue.diagnostic(message);
  else
    fprintf(stderr, "%s\n", message.c_str());
}

void AnalyticsClient::RegisterSuperProperties(const PropertySet& set) {
  std::lock_guard<std::mutex> hold(super_lock_);
  super_.Merge(set);
}

bool AnalyticsClient::CheckProperties(const PropertySet& properties, PropertySet* kept) const {
  for (const auto& [key, value] : properties.values()) {
    std::string problem = CheckName("Property Key", key);
    // A bad key, or a wrongly typed "$time" or "$project", refuses the whole event. A refused text
    // value below only leaves that one property out.
    if (key == "$time" && !std::holds_alternative<AnalyticsTime>(value))
      problem = "The property '$time' should be DateTime type.";
    if (key == "$project" && !std::holds_alternative<std::string>(value))
      problem = "The property '$project' should be String type.";
    if (!problem.empty()) {
      Diagnose(problem);
      return false;
    }
    std::vector<std::string_view> texts;
    if (const auto* text = std::get_if<std::string>(&value))
      texts.push_back(*text);
    // For a list every element is checked, and one bad element leaves out the whole list.
    if (const auto* list = std::get_if<std::vector<std::string>>(&value))
      texts.assign(list->begin(), list->end());
    bool store = true;
    for (std::string_view text : texts) {
      std::string refused = CheckTextValue(key, text);
      if (!refused.empty()) {
        Diagnose(refused);
        store = false;
        break;
      }
    }
    if (store)
      kept->Set(key, value);
  }
  return true;
}

bool AnalyticsClient::Track(const std::string& event, const PropertySet& properties) {
  std::string problem = CheckName("Event Name", event);
  if (!problem.empty()) {
    Diagnose(problem);
    return false;
  }
  PropertySet own;
  if (!CheckProperties(properties, &own))
    return false;
  PropertySet all;
  {
    std::lock_guard<std::mutex> hold(super_lock_);
    // Copied under the lock, so a registration on another thread cannot change the set while this
    // record is built.
    all = super_;
  }
  all.Merge(own);
  // A "$time" of DateTime type overrides the clock and is then removed, so it appears only as the
  // top-level "time" in milliseconds.
  int64_t time = options_.now_ms ? options_.now_ms() : UnixTimeMs();
  if (const auto* when = all.Find("$time")) {
    if (const auto* moment = std::get_if<AnalyticsTime>(when))
      time = moment->TotalMs();
    all.Remove("$time");
  }
  std::string project;
  bool has_project = false;
  // "$project" is removed whatever its type, since super properties are merged unchecked. Only a
  // String value becomes the top-level "project".
  if (const auto* value = all.Find("$project")) {
    if (const auto* text = std::get_if<std::string>(value)) {
      project = *text;
      has_project = true;
    }
    all.Remove("$project");
  }
  std::string record =
      "{\"distinct_id\":" + JsonQuoted(options_.distinct_id) + ",\"event\":" + JsonQuoted(event) +
      ",\"lib\":{\"$lib\":\"cpp\",\"$lib_method\":\"code\",\"$lib_version\":\"0.8\"}";
  if (has_project)
    record += ",\"project\":" + JsonQuoted(project);
  record += ",\"properties\":" + all.ToJson() + ",\"time\":" + std::to_string(time) +
            ",\"type\":\"track\"}";
  queue_.Add(std::move(record));
  return true;
}
