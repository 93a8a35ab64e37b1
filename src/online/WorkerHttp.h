// The HTTP requester of the real program: each request runs the blocking transport on
// a worker thread of its own and hands the answer back through the loop's mailbox.
#pragma once

#include <atomic>
#include <memory>

#include "ports/EventLoop.h"
#include "ports/HttpTransport.h"

namespace quellox {

class WorkerHttp : public HttpRequester {
 public:
  // transport is shared with the workers: a worker still blocked in the network when
  // this requester (or the program) ends keeps it alive and is never waited for.
  WorkerHttp(std::shared_ptr<HttpTransport> transport, EventLoop& loop);
  ~WorkerHttp() override;
  WorkerHttp(const WorkerHttp&) = delete;
  WorkerHttp& operator=(const WorkerHttp&) = delete;

  void Start(const HttpRequest& request, std::function<void(HttpResult)> done) override;
  void Drop() override;
  bool Running() const override { return running_ != nullptr; }

 private:
  // What the running request's answer is checked against on the user-interface
  // thread: only the current, undropped request may deliver.
  struct Current;

  std::shared_ptr<HttpTransport> transport_;
  std::shared_ptr<LoopMailbox> mailbox_;
  std::shared_ptr<Current> running_;
};

}  // namespace quellox
