/*
 * Turns a status code into its English text by using the code itself as the index into a table, so
 * the table's order has to follow the DownloadStatus values one for one.
 */
#include "engine/download_status.h"

namespace ns_Drav {

const char* DownloadErrorText(int status) {
  static const char* const kTexts[] = {
      "",
      "Already downloaded",
      "Connection failed",
      "Receive failed",
      "Send failed",
      "Get site information failed",
      "Download task allocation failed",
      "Buffer error",
      "Parameter error",
      "File operation failed",
      "Insufficient disk space",
      "MD5 verification failed",
      "File size error",
      "User canceled",
      "Download failed",
      "Unknown error",
      "End event error",
      "Save path error",
      "PID error",
      "URL error",
      "URL parsing error",
      "Thread creation error",
      "Timeout",
      "SSL verification failed",
      "DNS resolve failed",
      "Too many redirects",
      "Server closed connection",
  };
  // The bound is the table's own element count (27 texts, codes 0 to 26), so negative codes and
  // codes past the end, such as 27 (kStatusOtherError), get the fallback text.
  if (status < 0 || status >= static_cast<int>(sizeof(kTexts) / sizeof(kTexts[0])))
    return "Unknown error";
  return kTexts[status];
}

}  // namespace ns_Drav
