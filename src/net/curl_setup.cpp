/*
 * Sets up libcurl handles the same way everywhere. It provides one global init guarded by
 * std::call_once, TLS verification and scheme limits, time limits, and an optional abort flag that
 * the transfer-info callback polls. It also provides an RAII owner for curl_slist header lists.
 */
#include "net/curl_setup.h"

#include <mutex>

namespace ns_Drav {

namespace {

constexpr long kMaxRedirects = 20;

}  // namespace

void EnsureCurlGlobalInit() {
  // call_once makes the init run once, even when several threads reach it at the same time.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_ALL); });
}

void ApplyTransferSafety(CURL* easy, const TlsSettings& tls, Schemes schemes) {
  // VERIFYHOST 2 requires the certificate to match the host name.
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!tls.caBundle.empty())
    curl_easy_setopt(easy, CURLOPT_CAINFO, tls.caBundle.c_str());  // libcurl copies it
  const char* allowed = schemes == Schemes::kHttpsOnly ? "https" : "http,https";
  // The same list governs redirects, so a redirect cannot switch to a scheme that the first
  // request may not use.
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, allowed);
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, allowed);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
}

namespace {

int AbortWhenSet(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  // A non-zero return aborts the transfer, which libcurl reports as CURLE_ABORTED_BY_CALLBACK.
  return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

}  // namespace

void SetRequestLimits(CURL* easy, long timeoutSeconds) {
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, 5L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT, timeoutSeconds);
  // NOSIGNAL keeps libcurl from using signals for its timeouts, which matters when several threads
  // make requests.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
}

void SetAbortFlag(CURL* easy, const std::atomic<bool>* abort) {
  if (!abort)
    return;
  // libcurl calls the transfer-info callback only while progress reporting is switched on.
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &AbortWhenSet);
  // The const_cast only satisfies the void* option; the callback merely loads the flag.
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(abort));
}

CurlList::CurlList(const std::vector<std::string>& lines) {
  for (const std::string& line : lines)
    Append(line);
}

CurlList::~CurlList() {
  curl_slist_free_all(list_);
}

CurlList& CurlList::operator=(CurlList&& other) noexcept {
  // Without this guard, freeing first would destroy the list that is about to be taken.
  if (this != &other) {
    curl_slist_free_all(list_);
    list_ = other.list_;
    other.list_ = nullptr;
  }
  return *this;
}

bool CurlList::Append(const std::string& line) {
  curl_slist* grown = curl_slist_append(list_, line.c_str());
  // curl_slist_append returns null on failure and leaves the old list intact, so list_ keeps it.
  if (!grown)
    return false;
  list_ = grown;
  return true;
}

}  // namespace ns_Drav
