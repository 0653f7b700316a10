// The language choice of the start page: every language of the table, cut
// down to the product's list of offered names.
#ifndef QEL_UI_LANGUAGE_LIST_H_
#define QEL_UI_LANGUAGE_LIST_H_

#include <string>
#include <vector>

class LanguageTable;

// The display names to offer, in the table's order. `offered` is a
// ","-separated list of names; empty offers all. When the current language
// is not offered, the first offered one becomes current.
std::vector<std::string> FilterLanguages(LanguageTable& language, const std::string& offered);

#endif  // QEL_UI_LANGUAGE_LIST_H_
