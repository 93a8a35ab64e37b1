/*
 * Performs one blocking GET with libcurl and enforces its own time limits. Get checks the
 * request's texts, sets up an easy handle and drives it through a multi handle in short waits, so
 * that the deadline, the read time-out and the Abandoned flag are looked at between the steps.
 * OnBody and OnHeader are called by curl during the transfer and write into the Transfer on Get's
 * stack, which also keeps the time of the last activity. Failures give nullopt, while an answer
 * with an HTTP error status is still returned as a response.
 */
#include "platform/native/CurlTransport.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <string_view>

namespace quellox {

namespace {

using Clock = std::chrono::steady_clock;

struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// Keeps the easy handle in the multi handle for the transfer; both must part before
// either is cleaned up.
class MultiMembership {
 public:
  MultiMembership(CURLM* multi, CURL* easy) : multi_(multi), easy_(easy) {
    // Remembered so that the destructor removes only a handle that was really added.
    added_ = curl_multi_add_handle(multi_, easy_) == CURLM_OK;
  }
  ~MultiMembership() {
    if (added_) {
      curl_multi_remove_handle(multi_, easy_);
    }
  }
  MultiMembership(const MultiMembership&) = delete;
  MultiMembership& operator=(const MultiMembership&) = delete;
  bool Added() const { return added_; }

 private:
  CURLM* multi_;
  CURL* easy_;
  bool added_ = false;
};

// Reached by the callbacks through a void pointer. It needs no lock, because curl calls them on
// the thread that drives the transfer.
struct Transfer {
  std::string Body;
  // 0 means no limit.
  std::size_t MaxBodyBytes = 0;
  bool Truncated = false;
  // Start of the current silence, from which the read time-out is measured.
  Clock::time_point LastActivity = Clock::now();
};

std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  transfer.LastActivity = Clock::now();
  std::size_t taken = bytes;
  if (transfer.MaxBodyBytes != 0) {
    // With a limit of 10 and 8 bytes kept, a block of 5 gives taken = 2, and returning 2 instead
    // of 5 ends the transfer. The subtraction cannot wrap, because the body never grows past the
    // limit.
    taken = std::min(bytes, transfer.MaxBodyBytes - transfer.Body.size());
  }
  transfer.Body.append(data, taken);
  if (taken < bytes) {
    // Returning short makes curl stop reading; the cut body is still the answer.
    transfer.Truncated = true;
  }
  return taken;
}

// Headers count only as a sign of life. The full size must be returned, or curl would abort the
// transfer.
std::size_t OnHeader(char* /*data*/, std::size_t size, std::size_t count, void* user) {
  static_cast<Transfer*>(user)->LastActivity = Clock::now();
  return size * count;
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

}  // namespace

CurlTransport::CurlTransport() {
  static std::once_flag initialized;
  // curl's global set-up runs once per process, even when several threads create transports at the
  // same time.
  std::call_once(initialized, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::optional<HttpResponse> CurlTransport::Get(const HttpRequest& request) {
  // A line break in a header would let a URL from the server add headers of its own; a
  // header without a name is no header (curl would send the bare ": value" line).
  for (const auto& [name, value] : request.Headers) {
    if (name.empty() || HasLineBreak(name) || HasLineBreak(value)) {
      return std::nullopt;
    }
  }
  if (request.Url.empty() || HasLineBreak(request.Url)) {
    return std::nullopt;
  }

  EasyHandle easy(curl_easy_init());
  MultiHandle multi(curl_multi_init());
  if (!easy || !multi) {
    return std::nullopt;
  }
  HeaderList headers;
  for (const auto& [name, value] : request.Headers) {
    const std::string line = name + ": " + value;
    // curl copies the line and returns the list's head. On failure it returns null and leaves the
    // old list alone, which headers then still frees.
    curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
    if (appended == nullptr) {
      return std::nullopt;
    }
    // The returned head is normally the pointer already owned, so a reset without the release
    // would free the list that headers is meant to keep.
    headers.release();
    headers.reset(appended);
  }

  Transfer transfer;
  transfer.MaxBodyBytes = request.MaxBodyBytes;
  CURL* handle = easy.get();
  bool configured = curl_easy_setopt(handle, CURLOPT_URL, request.Url.c_str()) == CURLE_OK;
  configured = configured && curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
  configured = configured && curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") == CURLE_OK;
  configured = configured && curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L) == CURLE_OK;
  configured = configured && curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
  configured = configured && curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L) == CURLE_OK;
  // Keeps curl from using signals for its time-outs, which would not suit a Get running on a
  // worker thread.
  configured = configured && curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
  configured = configured && curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
  configured = configured && curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &OnBody) == CURLE_OK;
  configured = configured && curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
  configured = configured && curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &OnHeader) == CURLE_OK;
  configured = configured && curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer) == CURLE_OK;
  if (!configured) {
    return std::nullopt;
  }

  // Declared after the handles, the header list and the transfer, so it is destroyed first and the
  // easy handle leaves the multi handle while all of them still exist.
  const MultiMembership membership(multi.get(), handle);
  if (!membership.Added()) {
    return std::nullopt;
  }
  // curl's own loop looks at the clock only about once a second, too coarse for the
  // read time-out, so the transfer is driven here.
  const auto readTimeout = std::chrono::milliseconds(std::max(request.ReadTimeoutMs, 1));
  const auto started = Clock::now();
  const auto totalTimeout = std::chrono::milliseconds(request.TotalTimeoutMs);
  int running = 1;
  while (running != 0) {
    if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
      return std::nullopt;
    }
    if (running == 0) {
      break;
    }
    const auto now = Clock::now();
    // A TotalTimeoutMs of 0 or less sets no overall limit.
    if ((request.TotalTimeoutMs > 0 && now - started >= totalTimeout) ||
        (request.Abandoned && request.Abandoned->load())) {
      return std::nullopt;
    }
    curl_off_t connectMicroseconds = 0;
    curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connectMicroseconds);
    // curl reports 0 until a connection is made. Moving the activity time along meanwhile keeps
    // name lookup and connecting out of the read time-out.
    if (connectMicroseconds == 0) {
      transfer.LastActivity = now;  // still connecting
    } else if (now - transfer.LastActivity >= readTimeout) {
      return std::nullopt;
    }
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(readTimeout - (now - transfer.LastActivity));
    // With 250 ms left the wait is 100 ms, so that an abandoned request is noticed soon. With less
    // than 1 ms left the cast gives 0, which is raised to 1 so that the loop does not spin.
    const int waitMs = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 1, 100));
    if (curl_multi_poll(multi.get(), nullptr, 0, waitMs, nullptr) != CURLM_OK) {
      return std::nullopt;
    }
  }

  // Stays a failure if curl leaves no completion message for this handle.
  CURLcode result = CURLE_FAILED_INIT;
  int pending = 0;
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &pending)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == handle) {
      result = message->data.result;
    }
  }
  // A write error is accepted only when OnBody itself cut the body at the limit.
  if (result != CURLE_OK && !(result == CURLE_WRITE_ERROR && transfer.Truncated)) {
    return std::nullopt;
  }
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return HttpResponse{.Status = static_cast<int>(status), .Body = std::move(transfer.Body)};
}

}  // namespace quellox
