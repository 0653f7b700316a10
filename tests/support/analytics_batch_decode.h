// Undoes the analytics batch encoding with zlib directly: the form body
// "data_list=<percent-encoded base64 of gzip>&gzip=1" back to its JSON text.
#ifndef QEL_TESTS_SUPPORT_ANALYTICS_BATCH_DECODE_H_
#define QEL_TESTS_SUPPORT_ANALYTICS_BATCH_DECODE_H_

#include <zlib.h>

#include <string>

#include "foundation/base64.h"

inline std::string PercentDecodeText(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

inline bool GunzipText(const std::string& packed, std::string* out) {
  z_stream stream{};
  if (inflateInit2(&stream, 15 + 16) != Z_OK)
    return false;
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
  stream.avail_in = static_cast<uInt>(packed.size());
  char buffer[16384];
  int result = Z_OK;
  while (result == Z_OK) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = inflate(&stream, Z_NO_FLUSH);
    out->append(buffer, sizeof buffer - stream.avail_out);
  }
  inflateEnd(&stream);
  return result == Z_STREAM_END;
}

// The JSON array text of a batch body; empty when it is not one.
inline std::string DecodeBatchBody(const std::string& body) {
  const std::string head = "data_list=", tail = "&gzip=1";
  if (body.compare(0, head.size(), head) != 0 || body.size() < head.size() + tail.size() ||
      body.compare(body.size() - tail.size(), tail.size(), tail) != 0)
    return std::string();
  std::string packed, text;
  std::string encoded = body.substr(head.size(), body.size() - head.size() - tail.size());
  if (!Base64Decode(PercentDecodeText(encoded), packed) || !GunzipText(packed, &text))
    return std::string();
  return text;
}

#endif  // QEL_TESTS_SUPPORT_ANALYTICS_BATCH_DECODE_H_
