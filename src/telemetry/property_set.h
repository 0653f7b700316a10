// Named, typed values of an analytics event, printed as one JSON object in
// byte-wise key order.
#ifndef QEL_TELEMETRY_PROPERTY_SET_H_
#define QEL_TELEMETRY_PROPERTY_SET_H_

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// A moment: seconds since 1970 plus milliseconds.
struct AnalyticsTime {
  int64_t seconds = 0;
  int milliseconds = 0;
  int64_t TotalMs() const { return seconds * 1000 + milliseconds; }
};

class PropertySet;

using PropertyValue = std::variant<int64_t,
                                   std::string,
                                   bool,
                                   AnalyticsTime,
                                   std::vector<std::string>,
                                   std::shared_ptr<const PropertySet>>;

class PropertySet {
 public:
  void SetNumber(const std::string& key, int64_t value) { values_[key] = value; }
  void SetText(const std::string& key, std::string value) { values_[key] = std::move(value); }
  void SetBool(const std::string& key, bool value) { values_[key] = value; }
  void SetDateTime(const std::string& key, AnalyticsTime value) { values_[key] = value; }
  void SetTextList(const std::string& key, std::vector<std::string> value) {
    values_[key] = std::move(value);
  }
  void SetObject(const std::string& key, const PropertySet& value) {
    values_[key] = std::make_shared<const PropertySet>(value);
  }
  void Set(const std::string& key, PropertyValue value) { values_[key] = std::move(value); }

  // Null when missing.
  const PropertyValue* Find(const std::string& key) const;
  void Remove(const std::string& key) { values_.erase(key); }
  // Adds every value of `other`; its values replace those of the same key.
  void Merge(const PropertySet& other);

  bool empty() const { return values_.empty(); }
  size_t size() const { return values_.size(); }
  const std::map<std::string, PropertyValue>& values() const { return values_; }

  // Compact JSON: {"key":value,...}.
  std::string ToJson() const;

 private:
  std::map<std::string, PropertyValue> values_;
};

// `text` as a JSON string: backspace, tab, line feed, form feed, carriage
// return, double quote and backslash escaped, every other byte unchanged.
std::string JsonQuoted(std::string_view text);

// "YYYY-MM-DD HH:MM:SS.mmm" in the local time zone.
std::string LocalTimeText(const AnalyticsTime& time);

#endif  // QEL_TELEMETRY_PROPERTY_SET_H_
