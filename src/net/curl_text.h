// Texts that libcurl makes: values escaped for a URL, and the words for a
// transfer's result code.
#ifndef QEL_NET_CURL_TEXT_H_
#define QEL_NET_CURL_TEXT_H_

#include <string>

// `value` percent-encoded for a query or path segment: every byte but
// A-Z a-z 0-9 - . _ ~ becomes %XX.
std::string EscapeUrlValue(const std::string& value);

// The words for a transfer's result code, in the log and in reports: empty
// for 0, libcurl's own text for 1 to 92, "Unknown error" otherwise.
std::string CurlErrorText(int code);

#endif  // QEL_NET_CURL_TEXT_H_
