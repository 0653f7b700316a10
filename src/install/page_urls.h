// Addresses of the follow-up pages: which ones may be opened, how a query
// is added, and which browser opens them.
#ifndef QEL_INSTALL_PAGE_URLS_H_
#define QEL_INSTALL_PAGE_URLS_H_

#include <string>

// An http address of at least 8 characters once surrounding blanks are
// trimmed, or an https one of more than 8 that starts with the scheme
// itself (no leading blank). Either way no blank, control character or '"'
// may remain inside it: nothing else is ever handed to a browser.
bool IsValidUrl(const std::string& text);

// `text` without blanks at either end.
std::string TrimBlanks(const std::string& text);

// `url` + "?" + `query`, or "&" when the address already has a query.
std::string WithQuery(const std::string& url, const std::string& query);

// The first registered of chrome.exe, firefox.exe and Safari.exe (App
// Paths, 64-bit view then 32-bit view), else Opera (its open command);
// only a path naming an existing file counts. Empty when none is found.
std::string FindPreferredBrowser();

#endif  // QEL_INSTALL_PAGE_URLS_H_
