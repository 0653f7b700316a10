/*
 * Wraps OpenSSL's EVP digest calls for MD5 and SHA-256 behind Digest, whose Context owns the
 * EVP_MD_CTX and frees it with the object. A Digest is set up for one algorithm, fed through
 * Update, and Final returns the raw digest bytes. ToHex turns those bytes into two hex digits
 * each. Md5ListContains and Md5ListHasDigest scan a comma-separated list, either matching a given
 * digest without regard to case or looking for any entry shaped like an MD5 hex string.
 */
#include "foundation/digest.h"

#include <openssl/evp.h>
#include <strings.h>

#include <algorithm>
#include <cctype>

struct Digest::Context {
  // EVP_MD_CTX_free accepts null, so a failed allocation still destroys cleanly.
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(ctx); }
};

Digest::Digest(Kind kind) : context_(std::make_unique<Context>()) {
  // Any kind other than kMd5 selects SHA-256.
  EVP_DigestInit_ex(context_->ctx, kind == kMd5 ? EVP_md5() : EVP_sha256(), nullptr);
}

Digest::~Digest() = default;

void Digest::Update(const void* data, size_t size) {
  EVP_DigestUpdate(context_->ctx, data, size);
}

std::string Digest::Final() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_DigestFinal_ex(context_->ctx, out, &size) != 1)
    return {};
  return std::string(reinterpret_cast<char*>(out), size);
}

std::string ToHex(std::string_view bytes, bool upper) {
  const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    // High nibble first: byte 0x3a becomes "3a".
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string Md5Hex(std::string_view data, bool upper) {
  Digest d(Digest::kMd5);
  d.Update(data);
  return ToHex(d.Final(), upper);
}

std::string Sha256Hex(std::string_view data, bool upper) {
  Digest d(Digest::kSha256);
  d.Update(data);
  return ToHex(d.Final(), upper);
}

namespace {

// Calls `match` with each entry of a ","-separated list, blanks around it
// trimmed, until it returns true.
template <typename Match>
bool AnyListEntry(std::string_view list, Match match) {
  for (;;) {
    size_t comma = list.find(',');
    // With no comma, substr takes the rest, so the last entry is handled too; an empty list is one
    // empty entry.
    std::string_view piece = list.substr(0, comma);
    while (!piece.empty() && (piece.front() == ' ' || piece.front() == '\t'))
      piece.remove_prefix(1);
    while (!piece.empty() && (piece.back() == ' ' || piece.back() == '\t'))
      piece.remove_suffix(1);
    if (match(piece))
      return true;
    if (comma == std::string_view::npos)
      return false;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

bool Md5ListContains(const std::string& accepted, const std::string& digest) {
  // An empty digest would match an empty entry, such as the one a trailing comma makes, so it is
  // rejected first.
  if (digest.empty())
    return false;
  return AnyListEntry(accepted, [&](std::string_view piece) {
    // Lengths must match exactly, so a digest never matches a longer entry it is a prefix of.
    return piece.size() == digest.size() &&
           strncasecmp(piece.data(), digest.data(), digest.size()) == 0;
  });
}

bool Md5ListHasDigest(const std::string& accepted) {
  return AnyListEntry(accepted, [](std::string_view piece) {
    // 32 hex digits is the text form of a 16-byte MD5 digest.
    return piece.size() == 32 && std::all_of(piece.begin(), piece.end(), [](char c) {
             return isxdigit(static_cast<unsigned char>(c)) != 0;
           });
  });
}
