// libcurl transfer behind fetch_archive.

#include "platform/archive_fetch.h"

#include <curl/curl.h>

#include <memory>

namespace tavrel {

namespace {

// Deleters that let unique_ptr release the curl handle and a header list.
struct CurlFree {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistFree {
  void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};

// State shared by the three callbacks through their user pointer; it lives on fetch_archive's
// stack for the length of curl_easy_perform.
struct Transfer {
  const ArchiveFetchRequest* req = nullptr;
  CURL* curl = nullptr;
  std::string body;
  std::string status_line;  // the last status line received (after redirects, the final one)
  bool over_cap = false;
  bool http_error = false;
  std::size_t reported = 0;  // body size at the last progress call
};

std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string line(data, size * n);
  // Only status lines are kept, and each response in a redirect chain overwrites the one before.
  // Returning the full size lets the transfer continue.
  if (line.rfind("HTTP/", 0) == 0) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    t->status_line = line;
  }
  return size * n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
  auto* t = static_cast<Transfer*>(user);
  long code = 0;
  curl_easy_getinfo(t->curl, CURLINFO_RESPONSE_CODE, &code);
  // The code is checked before any byte is stored, so an error page is never kept. Returning 0
  // makes curl abort with a write error, and http_error records why.
  if (code < 200 || code >= 300) {
    t->http_error = true;
    return 0;
  }
  std::size_t len = size * n;
  // Tested before appending, so body never exceeds max_bytes.
  if (t->body.size() + len > t->req->max_bytes) {
    t->over_cap = true;
    return 0;
  }
  t->body.append(data, len);
  // Progress is reported once at least chunk_bytes more have arrived since the last report. The
  // total is 0 when the server gave no length (curl reports -1).
  if (t->req->progress && t->body.size() - t->reported >= t->req->chunk_bytes) {
    curl_off_t cl = -1;
    curl_easy_getinfo(t->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl);
    t->reported = t->body.size();
    t->req->progress(t->body.size(), cl > 0 ? static_cast<std::uint64_t>(cl) : 0);
  }
  return len;
}

// Called by curl about every second even while nothing arrives, and after each chunk:
// the cancel flag is tested here so a stalled transfer is aborted promptly.
int on_xfer(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  // A nonzero return makes curl_easy_perform end with CURLE_ABORTED_BY_CALLBACK.
  return t->req->cancelled && t->req->cancelled() ? 1 : 0;
}

}  // namespace

ArchiveFetchResult fetch_archive(const ArchiveFetchRequest& req) {
  ArchiveFetchResult res;
  // Refused before any handle exists; the two protocol options below also keep every redirect on
  // https.
  if (req.url.rfind("https://", 0) != 0) {
    res.error = "Only https:// addresses are fetched";
    return res;
  }
  std::unique_ptr<CURL, CurlFree> c(curl_easy_init());
  if (!c) {
    res.error = "Cannot start the HTTPS client";
    return res;
  }
  Transfer t;
  t.req = &req;
  t.curl = c.get();
  CURL* h = c.get();
  curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!req.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, req.ca_file.c_str());
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_USERAGENT, req.user_agent.c_str());
  // Keeps curl from using signals for its timeouts, which would disturb other threads.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(req.connect_timeout_s * 1000));
  // Together with the next option, aborts a transfer that averages under 1 byte per second for
  // stall_timeout_s seconds.
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(req.stall_timeout_s));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(req.deadline_s * 1000));
  // Lets curl refuse early when the announced length is too large. on_body's check covers bodies
  // of unannounced size.
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req.max_bytes));
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
  // Progress must be on for on_xfer to be called at all.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, on_xfer);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);

  CURLcode rc = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &res.status);
  // Checked first, so a cancelled transfer reports cancellation rather than the abort error it
  // caused.
  if (req.cancelled && req.cancelled()) {
    res.cancelled = true;
    return res;
  }
  if (t.http_error || (rc == CURLE_OK && (res.status < 200 || res.status >= 300))) {
    // "HTTP/1.1 404 Not Found" -> "HTTP Error 404: Not Found"
    std::string reason;
    std::size_t sp1 = t.status_line.find(' ');
    std::size_t sp2 = sp1 == std::string::npos ? sp1 : t.status_line.find(' ', sp1 + 1);
    // Everything after the second space is the reason. "HTTP/1.1 503" has none and gives "HTTP
    // Error 503".
    if (sp2 != std::string::npos) reason = t.status_line.substr(sp2 + 1);
    res.error = "HTTP Error " + std::to_string(res.status) + (reason.empty() ? "" : ": " + reason);
    return res;
  }
  if (t.over_cap || rc == CURLE_FILESIZE_EXCEEDED) {
    res.error = "The download is larger than " + std::to_string(req.max_bytes) + " bytes";
    return res;
  }
  if (rc != CURLE_OK) {
    res.error = curl_easy_strerror(rc);
    return res;
  }
  // A last report when the final bytes fell inside an unreported chunk, so the caller always sees
  // the full size.
  if (req.progress && t.body.size() != t.reported) {
    curl_off_t cl = -1;
    curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cl);
    req.progress(t.body.size(), cl > 0 ? static_cast<std::uint64_t>(cl) : 0);
  }
  res.ok = true;
  res.body = std::move(t.body);
  return res;
}

}  // namespace tavrel
