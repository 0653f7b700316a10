// The form body a batch of analytics records travels in:
// "data_list=" + percent-encoded base64 of the gzip of the JSON array of
// records + "&gzip=1".
#ifndef QEL_TELEMETRY_ANALYTICS_BATCH_H_
#define QEL_TELEMETRY_ANALYTICS_BATCH_H_

#include <string>
#include <string_view>
#include <vector>

// "[" + records separated by "," + "]".
std::string JoinRecords(const std::vector<std::string>& records);

// gzip (deflate level 9, window 15 with the gzip header, memory level 8).
// False with `error` set to the diagnostic text when zlib fails.
bool GzipCompress(std::string_view data, std::string* out, std::string* error);

// Letters, digits and "-._~" stay; every other byte becomes "%XX".
std::string PercentEncode(std::string_view text);

// The whole form body of `records`; false with `error` set when the
// compression fails.
bool EncodeBatch(const std::vector<std::string>& records, std::string* body, std::string* error);

#endif  // QEL_TELEMETRY_ANALYTICS_BATCH_H_
