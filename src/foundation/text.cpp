/*
 * Converts text between UTF-8 and the locale's character set, and checks UTF-8. When the charset
 * is UTF-8 itself, CleanUtf8 only replaces invalid sequences. Otherwise Convert runs iconv, and a
 * skip function decides how far to step past a sequence it cannot convert. DecodeUtf8 is a
 * separate decoder for outside bytes: it keeps valid sequences and turns each bad one into a
 * single "?".
 */
#include "foundation/text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cerrno>
#include <cstring>

namespace {

bool IsUtf8Charset(const std::string& charset) {
  return strcasecmp(charset.c_str(), "UTF-8") == 0 || strcasecmp(charset.c_str(), "UTF8") == 0;
}

// Converts with iconv; on a byte sequence that cannot be converted, appends
// `replacement` and skips what `skip` says the bad sequence spans.
std::string Convert(std::string_view text,
                    const char* to,
                    const char* from,
                    std::string_view replacement,
                    size_t (*skip)(std::string_view)) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1))
    return {};
  std::string out;
  out.reserve(text.size());
  char buffer[4096];
  char* in = const_cast<char*>(text.data());
  size_t in_left = text.size();
  while (in_left > 0) {
    char* dst = buffer;
    size_t dst_left = sizeof(buffer);
    // iconv advances in and dst itself, so whatever it converted before stopping is appended
    // before the cause is examined.
    size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
    out.append(buffer, dst - buffer);
    // E2BIG only means the 4096-byte buffer filled up; it has just been emptied into out, so the
    // loop resumes.
    if (rc != static_cast<size_t>(-1) || errno == E2BIG)
      continue;
    out.append(replacement);
    if (errno == EINVAL)
      break;  // cut off at the end
    // EILSEQ: skip the sequence and go on.
    size_t n = skip(std::string_view(in, in_left));
    in += n;
    in_left -= n;
  }
  iconv_close(cd);
  return out;
}

size_t SkipUtf8Character(std::string_view text) {
  // A bad UTF-8 sequence is skipped as one byte, so a lone lead byte followed by "(" gives one
  // replacement and keeps the "(".
  size_t n = Utf8SequenceLength(text);
  return n ? n : 1;
}

// On the locale side the length of a bad sequence is not known, so one byte is skipped per
// replacement.
size_t SkipOneByte(std::string_view) {
  return 1;
}

// Replaces every invalid UTF-8 sequence with `replacement`.
std::string CleanUtf8(std::string_view text, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    size_t n = Utf8SequenceLength(text);
    if (n == 0) {
      out.append(replacement);
      n = 1;
    } else {
      out.append(text.substr(0, n));
    }
    text.remove_prefix(n);
  }
  return out;
}

bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Continuation bytes that belong to a lead byte; 0 for a stray continuation
// byte and for 0xFE/0xFF, which lead nothing.
size_t ContinuationCount(unsigned char lead) {
  if (lead >= 0xFE)
    return 0;
  if (lead >= 0xFC)
    return 5;
  if (lead >= 0xF8)
    return 4;
  if (lead >= 0xF0)
    return 3;
  if (lead >= 0xE0)
    return 2;
  return lead >= 0xC0 ? 1 : 0;
}

// A complete two- to four-byte sequence: is it the shortest form of a
// Unicode scalar value?
bool IsScalarSequence(std::string_view seq) {
  static constexpr uint32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  // The lead byte keeps its low bits: size 2 masks with 0x1F, size 3 with 0x0F, size 4 with 0x07.
  uint32_t code = static_cast<unsigned char>(seq[0]) & (0x7F >> seq.size());
  for (size_t i = 1; i < seq.size(); ++i)
    code = (code << 6) | (static_cast<unsigned char>(seq[i]) & 0x3F);
  // kMinimum, indexed by length, rejects overlong forms: the bytes 0xC0 0x80 decode to 0, which is
  // below 0x80. Surrogates and values above U+10FFFF are refused too.
  return code >= kMinimum[seq.size()] && (code < 0xD800 || code > 0xDFFF) && code <= 0x10FFFF;
}

}  // namespace

size_t Utf8SequenceLength(std::string_view text) {
  if (text.empty())
    return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  if (s[0] < 0x80)
    return 1;
  size_t n;
  unsigned min;
  unsigned cp;
  if ((s[0] & 0xE0) == 0xC0) {
    n = 2, min = 0x80, cp = s[0] & 0x1F;
  } else if ((s[0] & 0xF0) == 0xE0) {
    n = 3, min = 0x800, cp = s[0] & 0x0F;
  } else if ((s[0] & 0xF8) == 0xF0) {
    n = 4, min = 0x10000, cp = s[0] & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as invalid.
  if (text.size() < n)
    return 0;
  for (size_t i = 1; i < n; ++i) {
    if ((s[i] & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (s[i] & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

const std::string& LocaleCharset() {
  // Computed once on the first call. It falls back to the ASCII name when the locale cannot be
  // created or reports no code set.
  static const std::string charset = [] {
    // A private locale object: asking it for its code set leaves the
    // process-wide C locale alone.
    locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0))
      return std::string("ANSI_X3.4-1968");
    std::string name = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
    return name.empty() ? std::string("ANSI_X3.4-1968") : name;
  }();
  return charset;
}

std::string CharsetToWide(std::string_view text, const std::string& charset) {
  if (IsUtf8Charset(charset))
    return CleanUtf8(text, "\xEF\xBF\xBD");
  return Convert(text, "UTF-8", charset.c_str(), "\xEF\xBF\xBD", SkipOneByte);
}

std::string WideToCharset(std::string_view text, const std::string& charset) {
  if (IsUtf8Charset(charset))
    return CleanUtf8(text, "?");
  return Convert(text, charset.c_str(), "UTF-8", "?", SkipUtf8Character);
}

std::string AnsiToWide(std::string_view text) {
  return CharsetToWide(text, LocaleCharset());
}

std::string WideToAnsi(std::string_view text) {
  return WideToCharset(text, LocaleCharset());
}

uint64_t DecodeUtf8(std::string_view in, std::string& out, bool zero_ends) {
  uint64_t chars = 0;
  size_t p = 0;
  while (p < in.size()) {
    const unsigned char lead = static_cast<unsigned char>(in[p]);
    // chars counts each kept character and each "?", but not a terminating zero.
    ++chars;
    if (lead < 0x80) {
      if (lead == 0 && zero_ends) {
        --chars;
        break;
      }
      out += static_cast<char>(lead);
      ++p;
      continue;
    }
    const size_t need = ContinuationCount(lead);
    size_t end = p + 1;
    // Collects at most need continuation bytes; any other byte ends the sequence early and starts
    // the next round. For 0xE2 0x82 'A', need is 2 but only one continuation follows, so those two
    // bytes become one "?", 'A' is kept, and chars is 2.
    while (end < in.size() && end - p <= need && IsContinuation(in[end]))
      ++end;
    std::string_view seq = in.substr(p, end - p);
    // Five- and six-byte forms (need 4 or 5) and stray continuation bytes (need 0) are consumed
    // whole, each as one "?".
    if (need >= 1 && need <= 3 && seq.size() == need + 1 && IsScalarSequence(seq))
      out.append(seq);
    else
      out += '?';
    p = end;
  }
  return chars;
}

std::string Utf8ToWide(std::string_view bytes) {
  std::string text;
  DecodeUtf8(bytes, text, true);
  return text;
}

std::vector<std::string> SplitText(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  if (text.empty())
    return pieces;
  for (;;) {
    // "a,,b" gives "a", "", "b", and "a," gives "a", "".
    size_t at = text.find(separator);
    pieces.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos)
      return pieces;
    text.remove_prefix(at + 1);
  }
}
