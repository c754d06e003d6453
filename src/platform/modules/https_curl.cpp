// The network client proper: libcurl, loaded with the first request (see
// platform/https_transfer.h). The program's side keeps the certificate-authority setting
// and the files; this side performs one transfer into memory or an open file.

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include "platform/https_transfer.h"

namespace tavrel {

namespace {

std::once_flag g_curl_once;

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool starts_with_https(const std::string& url) {
  if (url.size() < 8) return false;
  std::string head = url.substr(0, 8);
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head == "https://";
}

// Where the body goes: memory, or an open temporary file.
struct Sink {
  const HttpsRequest* req = nullptr;
  std::string* memory = nullptr;
  int fd = -1;
  std::uint64_t received = 0;
  bool over_cap = false;
  std::string write_error;
  long status = 0;      // code of the last status line (a redirect's, then the answer's)
  std::string reason;   // reason phrase of the last status line
};

// An error answer is reported by its status; its body (an error page) is of no use and
// is neither stored nor counted against the cap.
bool is_error_status(long status) { return status >= 400; }

size_t on_body(char* data, size_t size, size_t nmemb, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * nmemb;
  if (is_error_status(sink->status)) return 0;  // anything but n ends the transfer
  if (sink->received + n > sink->req->max_bytes) {
    sink->over_cap = true;
    return 0;  // anything but n ends the transfer
  }
  if (sink->memory) {
    sink->memory->append(data, n);
  } else {
    std::size_t left = n;
    const char* p = data;
    while (left > 0) {
      const ssize_t w = ::write(sink->fd, p, left);
      if (w < 0) {
        if (errno == EINTR) continue;
        sink->write_error = std::strerror(errno);
        return 0;  // anything but n ends the transfer
      }
      p += w;
      left -= static_cast<std::size_t>(w);
    }
  }
  sink->received += n;
  return n;
}

size_t on_header(char* data, size_t size, size_t nmemb, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * nmemb;
  std::string line(data, n);
  if (line.starts_with("HTTP/")) {
    // "HTTP/1.1 404 Not Found\r\n": keep what follows the code.
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    const auto sp1 = line.find(' ');
    const auto sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
    sink->reason = sp2 == std::string::npos ? std::string() : line.substr(sp2 + 1);
    long code = 0;
    if (sp1 != std::string::npos) {
      const char* first = line.data() + sp1 + 1;
      const char* last = sp2 == std::string::npos ? line.data() + line.size() : line.data() + sp2;
      if (std::from_chars(first, last, code).ec != std::errc()) code = 0;
    }
    sink->status = code;
  }
  return n;
}

int on_progress(void* user, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  const auto* sink = static_cast<const Sink*>(user);
  const HttpsRequest& r = *sink->req;
  if (r.cancel && r.cancel->load()) return 1;
  // An announced length over the cap fails before the body is fetched.
  if (dltotal > 0 && static_cast<std::uint64_t>(dltotal) > r.max_bytes) return 1;
  if (r.progress && !r.progress(static_cast<std::uint64_t>(dlnow), static_cast<std::uint64_t>(dltotal))) return 1;
  return 0;
}

long to_ms(double s) { return s <= 0 ? 0 : static_cast<long>(s * 1000.0); }

HttpsResult run(const HttpsRequest& req, Sink& sink) {
  HttpsResult res;
  if (!starts_with_https(req.url)) {
    res.error = "only https:// addresses are allowed";
    return res;
  }
  std::call_once(g_curl_once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) {
    res.error = "cannot start the network client";
    return res;
  }
  CURL* c = curl.get();
  char errbuf[CURL_ERROR_SIZE] = {0};
  const std::string& ca = req.ca_file;
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  sink.req = &req;

  curl_easy_setopt(c, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
#else
  curl_easy_setopt(c, CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTPS));
#endif
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!ca.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, ca.c_str());
  curl_easy_setopt(c, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(c, CURLOPT_USERAGENT, req.user_agent.c_str());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, to_ms(req.connect_timeout_s));
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, to_ms(req.deadline_s));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(req.low_speed_time_s)));
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.max_bytes));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &sink);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &sink);
  // An error status is an error, with its body discarded.
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 0L);

  const CURLcode rc = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &res.status);
  // A transfer that stopped at the headers (an announced length over the cap) may not
  // have recorded the status that did arrive.
  if (res.status == 0) res.status = sink.status;
  res.bytes = sink.received;

  if (req.cancel && req.cancel->load()) {
    res.cancelled = true;
    res.error = "cancelled";
    return res;
  }
  // The status is decided first: an error page, however large or cut short, is the
  // server's answer, not a download that was too big or broke off.
  if (is_error_status(res.status)) {
    res.error = "HTTP Error " + std::to_string(res.status) + ": " + sink.reason;
    return res;
  }
  if (sink.over_cap || rc == CURLE_FILESIZE_EXCEEDED) {
    res.error = "the download is larger than " + std::to_string(req.max_bytes) + " bytes";
    return res;
  }
  if (!sink.write_error.empty()) {
    res.error = sink.write_error;
    return res;
  }
  if (rc == CURLE_ABORTED_BY_CALLBACK) {
    // Either the announced length was over the cap or the progress callback cancelled.
    curl_off_t announced = -1;
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced);
    if (announced > 0 && static_cast<std::uint64_t>(announced) > req.max_bytes) {
      res.error = "the download is larger than " + std::to_string(req.max_bytes) + " bytes";
    } else {
      res.cancelled = true;
      res.error = "cancelled";
    }
    return res;
  }
  if (rc != CURLE_OK) {
    res.error = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    return res;
  }
  if (res.status < 200 || res.status >= 300) {
    res.error = "HTTP Error " + std::to_string(res.status) + ": " + sink.reason;
    return res;
  }
  if (req.exact_bytes && sink.received != *req.exact_bytes) {
    res.error = "unexpected size " + std::to_string(sink.received) + " B (expected " +
                std::to_string(*req.exact_bytes) + " B)";
    return res;
  }
  res.ok = true;
  return res;
}

}  // namespace

}  // namespace tavrel

extern "C" __attribute__((visibility("default"))) void tavrel_https_transfer(const tavrel::HttpsRequest& request, const tavrel::HttpsTarget& target,
                                      tavrel::HttpsResult& result) {
  tavrel::Sink sink;
  sink.memory = target.memory;
  sink.fd = target.fd;
  result = tavrel::run(request, sink);
}
