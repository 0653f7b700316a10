/*
 * Turns analytics records into a form-encoded POST body. The records, each already JSON text, are
 * joined into a JSON array, gzip-compressed with zlib, Base64-encoded and percent-encoded into the
 * data_list field, which is followed by gzip=1. EncodeBatch runs these steps in that order and
 * stops at the first failure.
 */
#include "telemetry/analytics_batch.h"

#include <zlib.h>

#include "foundation/base64.h"

// Records are inserted verbatim, so each must already be JSON text; an empty vector gives "[]".
std::string JoinRecords(const std::vector<std::string>& records) {
  std::string out = "[";
  for (size_t i = 0; i < records.size(); ++i) {
    if (i)
      out += ',';
    out += records[i];
  }
  out += ']';
  return out;
}

bool GzipCompress(std::string_view data, std::string* out, std::string* error) {
  out->clear();
  z_stream stream{};
  // windowBits of 15 + 16 makes zlib write a gzip header and trailer rather than a raw zlib
  // stream; level 9 is the strongest compression and 8 the default memory level.
  if (deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    *error = "deflateInit2 failed while compressing.";
    return false;
  }
  // The whole input is handed over at once; deflate only reads it, so casting away const does not
  // change the caller's data.
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  stream.avail_in = static_cast<uInt>(data.size());
  char buffer[32768];
  int result = Z_OK;
  // With Z_FINISH, deflate returns Z_OK while it ran out of output space and Z_STREAM_END once
  // everything is written; each pass appends whatever part of the 32 KiB buffer was filled.
  do {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof buffer;
    result = deflate(&stream, Z_FINISH);
    out->append(buffer, sizeof buffer - stream.avail_out);
  } while (result == Z_OK);
  // Any other result ends the loop as a failure; the partial output is cleared so that a failure
  // never leaves half a stream in out.
  if (result != Z_STREAM_END) {
    *error = "Exception during zlib compression: (" + std::to_string(result) + ") " +
             (stream.msg ? stream.msg : "");
    deflateEnd(&stream);
    out->clear();
    return false;
  }
  deflateEnd(&stream);
  return true;
}

std::string PercentEncode(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 3);
  // Only the RFC 3986 unreserved characters pass through, so Base64's '+' becomes %2B, '/' becomes
  // %2F and '=' becomes %3D.
  for (unsigned char c : text) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // The high and low nibbles index the hex table: byte 0x2B gives '2' and then 'B'.
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool EncodeBatch(const std::vector<std::string>& records, std::string* body, std::string* error) {
  std::string compressed;
  if (!GzipCompress(JoinRecords(records), &compressed, error))
    return false;
  *body = "data_list=" + PercentEncode(Base64Encode(compressed)) + "&gzip=1";
  return true;
}
