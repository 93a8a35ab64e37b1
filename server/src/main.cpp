// quellox-server: the reference update server. Stops cleanly on SIGINT and SIGTERM.
#include <httplib.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Publish.h"
#include "ServerOptions.h"
#include "Signing.h"
#include "UpdateService.h"
#include "UploadStore.h"

namespace {

using namespace quellox::server;

// Prints both paths and the text of the public key; of the private key nothing but its path
// reaches the terminal.
int MakeKey(const ServerOptions& options) {
  std::string error;
  const auto made = MakeSigningKey(options.MakeKey, error);
  if (!made) {
    std::fprintf(stderr, "quellox-server: %s\n", error.c_str());
    return 1;
  }
  std::printf("quellox-server: private key %s (keep it secret), public key %s:\n%s\n", made->PrivateKeyPath.c_str(),
              made->PublicKeyPath.c_str(), made->PublicKeyText.c_str());
  return 0;
}

// What PublishDatabase returns is the refusal, so an empty optional means success, the reverse of
// MakeSigningKey, where an empty one means failure.
int Publish(const ServerOptions& options) {
  if (const auto refusal = PublishDatabase(options.DataDir, options.Publish, options.SigningKey, options.Stage)) {
    std::fprintf(stderr, "quellox-server: %s refused: %s\n", options.Publish.c_str(), refusal->c_str());
    return 1;
  }
  if (options.Stage) {
    std::printf("quellox-server: %s is staged%s; --activate with its date serves it\n", options.Publish.c_str(),
                options.SigningKey.empty() ? "" : ", signed");
  } else {
    // The name is asked of the data directory once publishing is done, so the line shows the name
    // the database is served under, not the path it came from.
    std::printf("quellox-server: %s is served as %s%s\n", options.Publish.c_str(),
                ActiveDatabaseName(options.DataDir).c_str(), options.SigningKey.empty() ? "" : ", signed");
  }
  return 0;
}

// The version is a number, and main takes 0 as "not asked for", so 0 never gets here;
// VersionFileName turns it into the file's name for the message.
int Activate(const ServerOptions& options) {
  if (const auto refusal = ActivateDatabase(options.DataDir, options.Activate)) {
    std::fprintf(stderr, "quellox-server: %s\n", refusal->c_str());
    return 1;
  }
  std::printf("quellox-server: %s is served\n", VersionFileName(options.Activate).c_str());
  return 0;
}

int Prune(const ServerOptions& options) {
  std::vector<std::string> removed;
  const auto failed =
      PruneVersions(options.DataDir, std::chrono::hours(24) * options.KeepDays, std::time(nullptr), removed);
  // Printed before the failure is looked at: when pruning stops half way, the operator still
  // learns which files are already gone.
  for (const std::string& name : removed) {
    std::printf("quellox-server: removed %s\n", name.c_str());
  }
  if (failed) {
    std::fprintf(stderr, "quellox-server: %s\n", failed->c_str());
    return 1;
  }
  return 0;
}

// An empty Postgres option selects the SQLite file in the data directory. Both opens may create or
// update tables, which is why ListUploads does not come through here.
std::unique_ptr<UploadStore> OpenUploads(const ServerOptions& options, std::string& error) {
  return options.Postgres.empty() ? UploadStore::OpenSqlite(options.DataDir + "/uploads.sqlite3", error)
                                  : UploadStore::OpenPostgres(options.Postgres, error);
}

int ListUploads(const ServerOptions& options) {
  std::string error;
  const auto store = options.Postgres.empty()
                         ? UploadStore::OpenSqliteForListing(options.DataDir + "/uploads.sqlite3", error)
                         : UploadStore::OpenPostgresForListing(options.Postgres, error);
  // When the store did not open, error still holds the reason from the opening; otherwise List
  // fills it in. Both failures then share one message.
  const auto reports = store ? store->List(&error) : std::nullopt;
  if (!reports) {
    std::fprintf(stderr, "quellox-server: cannot read the upload store%s%s\n", error.empty() ? "" : ": ",
                 error.c_str());
    return 1;
  }
  for (const auto& report : *reports) {
    // Written by length and not as a format, so a percent sign in a rule is printed as it stands.
    const std::string line = FormatUploadLine(report) + "\n";
    std::fwrite(line.data(), 1, line.size(), stdout);
  }
  // Output is buffered, so a full disk may show only at this flush; the exit status then tells a
  // script that the listing is incomplete.
  return std::fflush(stdout) == 0 ? 0 : 1;
}

int PruneUploads(const ServerOptions& options) {
  std::string error;
  const auto store = OpenUploads(options, error);
  // Days become hours for the store: 30 days are 720 hours. PruneOlderThan gives no reason when it
  // fails, so error can be empty below and the message then leaves out the colon.
  const auto removed = store ? store->PruneOlderThan(std::chrono::hours(24) * options.PruneUploadsDays) : std::nullopt;
  if (!removed) {
    std::fprintf(stderr, "quellox-server: cannot prune the upload store%s%s\n", error.empty() ? "" : ": ",
                 error.c_str());
    return 1;
  }
  std::printf("quellox-server: removed %lld rules last reported more than %d days ago\n",
              static_cast<long long>(*removed), options.PruneUploadsDays);
  return 0;
}

int Serve(const ServerOptions& options) {
  std::string error;
  // The database is served while PostgreSQL is away; uploads wait for it.
  const auto uploads =
      options.Postgres.empty() ? OpenUploads(options, error) : UploadStore::OpenPostgresForServing(options.Postgres);
  if (!uploads) {
    std::fprintf(stderr, "quellox-server: cannot open the upload store: %s\n", error.c_str());
    return 1;
  }
  // Limits not named here keep their defaults: 1000 clients per rule and 100000 client windows.
  uploads->SetLimits({.UploadsPerHour = options.UploadsPerHour,
                      .MaxRules = options.MaxRules,
                      .MaxRuleBytes = options.MaxRuleBytes,
                      .MaxRulesPerNetwork = options.MaxRulesPerNetwork});

  // The signals are taken by one thread, which stops the server; block them before
  // the server's own threads start so that they inherit the mask.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  // Declared ahead of the server, which gets a bare pointer to it, so the log is destroyed after
  // the server. It stays null when no log is asked for.
  std::unique_ptr<AccessLog> accessLog;
  if (!options.AccessLog.empty() && !(accessLog = AccessLog::Open(options.AccessLog, error))) {
    std::fprintf(stderr, "quellox-server: %s\n", error.c_str());
    return 1;
  }
  // A copy, because the port is filled in once it is known and options is const.
  ServerOptions served = options;
  ConnectionLimits limits;
  limits.Workers = options.Workers;
  UpdateServer server(limits);
  server.SetAccessLog(accessLog.get());
  RegisterUpdateService(server, served, *uploads);
  // Port 0 lets the system choose a free port, which is returned; for a fixed port the yes or no
  // of the bind is turned into that port or -1, so one test covers both.
  const int port = served.Port == 0 ? server.bind_to_any_port(served.Address)
                                    : (server.bind_to_port(served.Address, served.Port) ? served.Port : -1);
  if (port < 0) {
    std::fprintf(stderr, "quellox-server: cannot listen on %s:%d\n", served.Address.c_str(), served.Port);
    return 1;
  }
  served.Port = port;
  if (!server.WidenAcceptQueue()) {
    std::fprintf(stderr, "quellox-server: cannot widen the accept queue; bursts of connections may wait\n");
  }
  std::printf("quellox-server listening on %s\n", ListeningUrl(options.Address, port).c_str());
  // Output to a pipe is held back until flushed, and listening blocks from here on; whoever
  // started the server may wait for this line to learn the port.
  std::fflush(stdout);

  // sigwait needs the signals blocked, as done above; stop() then makes listen_after_bind return
  // in the main thread.
  std::thread stopper([&server, &stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    server.stop();
  });
  const bool listened = server.listen_after_bind();
  // Wakes the signal thread when listening ended on its own; when a signal ended it,
  // this one stays pending and blocked, and goes with the process.
  kill(getpid(), SIGTERM);
  // The thread uses server and stopSignals by reference, so it must end before they go out of
  // scope.
  stopper.join();
  // Answers being sent get a moment; a client that takes its answer slowly does not
  // hold the stop up for long.
  if (!server.FinishConnections(kShutdownDeadline)) {
    std::fprintf(stderr, "quellox-server: answers still being sent after %lld s were cut off\n",
                 static_cast<long long>(kShutdownDeadline.count()));
  }
  // Answers cut off at the deadline do not change the exit status; only the listening does.
  return listened ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Help is recognised here only as the sole argument; next to others it goes to the parser.
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::fputs(ServerUsage().c_str(), stdout);
    return 0;
  }
  std::string error;
  const auto options = ParseServerOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::fprintf(stderr, "quellox-server: %s\n%s", error.c_str(), ServerUsage().c_str());
    // Status 2 marks a command line that was not understood; the actions below return 1 when they
    // fail.
    return 2;
  }
  // The first action found wins and the rest are ignored; with none given the server runs.
  if (!options->MakeKey.empty()) return MakeKey(*options);
  if (!options->Publish.empty()) return Publish(*options);
  if (options->Activate != 0) return Activate(*options);
  if (options->Prune) return Prune(*options);
  if (options->ListUploads) return ListUploads(*options);
  if (options->PruneUploads) return PruneUploads(*options);
  return Serve(*options);
}
