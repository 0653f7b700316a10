/*
 * Performs blocking HTTP requests with one libcurl easy handle per call and collects the responses
 * into strings. CurlRequest, FormPost (behind CurlFormDataRequest and CurlFormDataBytes) and
 * CurlPostForStatus each run the global init and make a handle. They then apply the shared TLS,
 * scheme and redirect rules from ApplyTransferSafety, set their request options and perform. The
 * first two go through Perform, which reports the outcome through `*status` and the log.
 * AppendToString serves as the write callback for bodies and headers, and the handles, header
 * lists and mime forms are owned by RAII wrappers that free them when the call returns.
 */
#include "net/curl_request.h"

#include "foundation/log.h"
#include "net/curl_setup.h"

namespace ns_Drav {

namespace {

size_t AppendToString(char* data, size_t size, size_t count, void* target) {
  // Returning the full byte count tells libcurl that all the data was taken; a shorter count would
  // abort the transfer with a write error.
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

void SetCommonOptions(CURL* easy, long timeoutSeconds) {
  SetRequestLimits(easy, timeoutSeconds);
  // Every request made in this file resolves to IPv4 addresses only.
  curl_easy_setopt(easy, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
}

// Runs the transfer; `*status` gets libcurl's result, or the response-code
// query's when only that failed. `what` names the caller in the log.
void Perform(CURL* handle, const char* what, int* status) {
  CURLcode result = curl_easy_perform(handle);
  if (status)
    *status = result;
  if (result != CURLE_OK) {
    LOG_ERROR("[ERROR] %s, curl easy perform failed, code=[%d].", what, result);
    return;
  }
  // The code itself is thrown away; the query only checks that a response code can be read.
  long code = 0;
  CURLcode info = curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &code);
  if (info != CURLE_OK) {
    if (status)
      *status = info;
    LOG_ERROR("[ERROR] %s, curl easy getinfo failed, code=[%d].", what, info);
  }
}

}  // namespace

std::string RemoveCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR is dropped only together with the LF right after it: "a\r\nb\rc\n" becomes "ab\rc\n".
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string CurlRequest(const TlsSettings& tls,
                        int kind,
                        const std::string& url,
                        const std::vector<std::string>& headers,
                        bool forceHttp10,
                        bool captureHeaders,
                        const std::string& body,
                        int* status,
                        int timeoutSeconds,
                        const std::atomic<bool>* abort) {
  EnsureCurlGlobalInit();
  CurlEasy easy(curl_easy_init());
  if (!easy) {
    LOG_ERROR("[ERROR] curl request, curl init failed!");
    return std::string();
  }
  // The raw pointer is valid while `easy` lives, which is until this call returns.
  CURL* handle = easy.get();
  ApplyTransferSafety(handle, tls);
  // libcurl keeps pointers to the header list and to the target strings, so all of them are locals
  // that outlive curl_easy_perform.
  CurlList header_list(headers);
  std::string header_text;
  std::string received;
  if (forceHttp10)
    curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  if (captureHeaders) {
    // The header callback is the same appender, so header_text collects every response's header
    // lines exactly as received.
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &AppendToString);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &header_text);
  }
  if (kind == kRequestHead) {
    // NOBODY makes the request a HEAD, and `received` stays empty.
    curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
  } else if (kind == kRequestPost) {
    curl_easy_setopt(handle, CURLOPT_POST, 1L);
    // libcurl does not copy POSTFIELDS, so `body` must stay alive until Perform returns. The
    // explicit size lets the body contain zero bytes.
    curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  }
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &AppendToString);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
  SetCommonOptions(handle, timeoutSeconds);
  // Of the requests in this file, only this one takes an abort flag.
  SetAbortFlag(handle, abort);

  Perform(handle, "curl request", status);
  // The headers keep their CR LF pairs; only the body loses them.
  return header_text + RemoveCrLf(received);
}

namespace {

// A multipart/form-data POST over HTTP/1.0 with one part named "file" that
// `fill` gives its content.
template <typename Fill>
std::string FormPost(const TlsSettings& tls,
                     const std::string& url,
                     const std::vector<std::string>& headers,
                     long timeoutSeconds,
                     int* status,
                     Fill fill) {
  EnsureCurlGlobalInit();
  CurlEasy easy(curl_easy_init());
  if (!easy) {
    LOG_ERROR("[ERROR] curl form data request, curl init failed!");
    return std::string();
  }
  CURL* handle = easy.get();
  CurlList header_list(headers);
  // The form is made for this handle and is freed by curl_mime_free when `form` leaves scope.
  std::unique_ptr<curl_mime, void (*)(curl_mime*)> form(curl_mime_init(handle), curl_mime_free);
  // When the form or the part cannot be made, `part` is null and `fill` is not called.
  curl_mimepart* part = form ? curl_mime_addpart(form.get()) : nullptr;
  if (part) {
    curl_mime_name(part, "file");
    fill(part);
  }
  std::string received;
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
  ApplyTransferSafety(handle, tls);
  // Every form post is forced to HTTP/1.0.
  curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_0));
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_MIMEPOST, form.get());
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &AppendToString);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &received);
  SetCommonOptions(handle, timeoutSeconds);

  Perform(handle, "curl form data request", status);
  easy.reset();  // the handle goes before the form it points to
  return RemoveCrLf(received);
}

}  // namespace

std::string CurlFormDataRequest(const TlsSettings& tls,
                                const std::string& url,
                                const std::vector<std::string>& headers,
                                const std::string& filePath,
                                int* status) {
  // The total timeout is fixed at 10 seconds. libcurl opens `filePath` while it sends, so the file
  // must exist at that time.
  return FormPost(tls, url, headers, 10L, status,
                  [&](curl_mimepart* part) { curl_mime_filedata(part, filePath.c_str()); });
}

std::string CurlFormDataBytes(const TlsSettings& tls,
                              const std::string& url,
                              const std::vector<std::string>& headers,
                              const std::string& fileName,
                              const std::string& bytes,
                              int* status,
                              int timeoutSeconds) {
  return FormPost(tls, url, headers, timeoutSeconds, status, [&](curl_mimepart* part) {
    // libcurl copies the data; the part is sent as a file under that name.
    curl_mime_data(part, bytes.data(), bytes.size());
    curl_mime_filename(part, fileName.c_str());
  });
}

HttpReply CurlPostForStatus(const TlsSettings& tls,
                            const std::string& url,
                            const std::vector<std::string>& headers,
                            const std::string& userAgent,
                            const std::string& body,
                            int timeoutSeconds) {
  // curlCode starts at -1, so a failed handle init can be told apart from any libcurl result.
  HttpReply reply;
  EnsureCurlGlobalInit();
  CurlEasy easy(curl_easy_init());
  if (!easy) {
    LOG_ERROR("[ERROR] curl post, curl init failed!");
    return reply;
  }
  CURL* handle = easy.get();
  ApplyTransferSafety(handle, tls);
  CurlList header_list(headers);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, header_list.get());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(handle, CURLOPT_POST, 1L);
  curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &AppendToString);
  // The body is written straight into the reply.
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply.body);
  SetCommonOptions(handle, timeoutSeconds);
  // This path skips Perform, so it logs no failure; the caller reads both codes from `reply`.
  reply.curlCode = curl_easy_perform(handle);
  if (reply.curlCode == CURLE_OK)
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &reply.httpStatus);
  return reply;
}

}  // namespace ns_Drav
