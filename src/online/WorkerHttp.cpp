/*
 * Runs each request on a detached thread and posts the answer to the loop's mailbox, where it is
 * checked before the caller's callback sees it. Start replaces a running request. Drop raises the
 * shared Abandoned flag for the worker and clears running_, so a late answer finds nothing to
 * match.
 */
#include "online/WorkerHttp.h"

#include <thread>
#include <utility>

namespace quellox {

struct WorkerHttp::Current {
  std::shared_ptr<std::atomic<bool>> Abandoned = std::make_shared<std::atomic<bool>>(false);
  bool Delivered = false;
};

WorkerHttp::WorkerHttp(std::shared_ptr<HttpTransport> transport, EventLoop& loop)
    : transport_(std::move(transport)), mailbox_(loop.Mailbox()) {}

WorkerHttp::~WorkerHttp() { Drop(); }

void WorkerHttp::Start(const HttpRequest& request, std::function<void(HttpResult)> done) {
  Drop();  // one at a time
  auto current = std::make_shared<Current>();
  running_ = current;
  HttpRequest ownRequest = request;
  ownRequest.Abandoned = current->Abandoned;
  // The answer is judged on the user-interface thread, where running_ lives; the
  // worker itself touches only what it owns.
  std::weak_ptr<Current> weak = current;
  auto deliver = [this, weak, done = std::move(done)](HttpResult result) {
    const std::shared_ptr<Current> answered = weak.lock();
    // The order matters: after the destructor's Drop one of the first two tests returns, so
    // running_ of a destroyed requester is not read.
    if (!answered || answered->Abandoned->load() || running_ != answered) return;
    // Cleared before the callback, so that done may call Start again without its new request being
    // cleared here.
    running_.reset();
    done(std::move(result));
  };
  std::thread([transport = transport_, mailbox = mailbox_, request = std::move(ownRequest),
               deliver = std::move(deliver)]() mutable {
    HttpResult result = transport->Get(request);
    if (request.Abandoned->load()) return;
    mailbox->Post([deliver = std::move(deliver), result = std::move(result)]() mutable { deliver(std::move(result)); });
  }).detach();
}

void WorkerHttp::Drop() {
  if (!running_) return;
  running_->Abandoned->store(true);
  running_.reset();
}

}  // namespace quellox
