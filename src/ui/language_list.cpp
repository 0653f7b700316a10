/*
 * Builds the start page's language list by keeping the table's languages that appear in the
 * ","-separated `offered` list, in table order, and may change the table's current language to one
 * of them.
 */
#include "ui/language_list.h"

#include <algorithm>

#include "config/language_table.h"
#include "foundation/text.h"

std::vector<std::string> FilterLanguages(LanguageTable& language, const std::string& offered) {
  std::vector<std::string> names;
  for (const auto& entry : language.languages())
    names.push_back(entry.first);
  if (offered.empty())
    return names;
  std::vector<std::string> wanted = SplitText(offered, ',');
  std::vector<std::string> kept;
  for (const std::string& name : names) {
    if (std::find(wanted.begin(), wanted.end(), name) != wanted.end())
      kept.push_back(name);
  }
  std::string current = language.current_language();
  // When nothing matches, the current language is left alone and the list comes back empty.
  // Otherwise the new current language is the first kept name in `offered` order, not table order.
  // For example, with table {de, en, fr}, offered "fr,en" and current de, the result is {en, fr}
  // and fr becomes current.
  if (!kept.empty() && std::find(kept.begin(), kept.end(), current) == kept.end()) {
    for (const std::string& name : wanted) {
      if (std::find(kept.begin(), kept.end(), name) != kept.end()) {
        language.set_current_language(name);
        break;
      }
    }
  }
  return kept;
}
