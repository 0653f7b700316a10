// Page events as the track record keeps them: the text the page sends,
// shortened to its name, event, time and data.
#ifndef QEL_TELEMETRY_PAGE_EVENTS_H_
#define QEL_TELEMETRY_PAGE_EVENTS_H_

#include <cstddef>
#include <string>

constexpr size_t kPageEventMaxLength = 256;
constexpr size_t kPageEventMaxCount = 100;

// "{" + text[7, ,"event") + the rest up to ","time":" + "," + the rest up
// to ","data":" + "," + the rest. False, and `compact` untouched, when the
// text is longer than kPageEventMaxLength, when a marker is missing or out
// of order, or when ,"event" starts before the eighth character.
bool CompactPageEvent(const std::string& text, std::string* compact);

#endif  // QEL_TELEMETRY_PAGE_EVENTS_H_
