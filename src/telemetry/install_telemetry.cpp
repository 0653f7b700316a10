#include "telemetry/install_telemetry.h"

#include "foundation/json_object.h"

std::string ExtraInfoText(const std::string& key, const std::string& value, bool quoted) {
  CJsonObject item;
  item.AddMember(key, quoted ? value : std::string());
  std::string text = item.ToCompactText();
  if (quoted)
    return text;
  // A bare value: the key is escaped by the writer, the value is the caller's.
  return text.substr(0, text.size() - 3) + value + "}";
}
