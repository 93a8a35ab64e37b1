// quellox-server: the reference update server. Stops cleanly on SIGINT and SIGTERM.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

#include "ServerOptions.h"
#include "UpdateService.h"
#include "UploadStore.h"

int main(int argc, char** argv) {
  using namespace quellox::server;
  std::string error;
  const auto options = ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::fprintf(stderr, "quellox-server: %s\n%s", error.c_str(), ServerUsage().c_str());
    return 2;
  }
  const auto uploads = UploadStore::Open(options->DataDir + "/uploads.sqlite3", error);
  if (!uploads) {
    std::fprintf(stderr, "quellox-server: cannot open the upload database: %s\n", error.c_str());
    return 1;
  }
  if (options->ListUploads) {
    for (const auto& upload : uploads->All()) {
      const std::string line = FormatUploadLine(upload) + "\n";
      std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
  }

  // The signals are taken by one thread, which stops the server; block them before
  // the server's own threads start so that they inherit the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  httplib::Server server;
  RegisterUpdateService(server, *options, *uploads);
  const int port = options->Port == 0 ? server.bind_to_any_port(options->Address)
                                      : (server.bind_to_port(options->Address, options->Port) ? options->Port : -1);
  if (port < 0) {
    std::fprintf(stderr, "quellox-server: cannot listen on %s:%d\n", options->Address.c_str(), options->Port);
    return 1;
  }
  std::printf("quellox-server listening on http://%s:%d/\n", options->Address.c_str(), port);
  std::fflush(stdout);

  std::thread stopper([&server, &stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
  });
  const bool listened = server.listen_after_bind();
  // Wakes the signal thread when listening ended on its own; when a signal ended it,
  // this one stays pending and blocked, and goes with the process.
  kill(getpid(), SIGTERM);
  stopper.join();
  return listened ? 0 : 1;
}
