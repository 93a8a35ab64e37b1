/*
 * Turns the command line into a ServerOptions, or into an error text and no options.
 * ParseServerOptions walks the arguments once, checking each value as it is stored, and then
 * checks the rules that join several options. Those last checks use IsLoopbackAddress and
 * BaseUrlOf to refuse a server that could not name its own address or would face clients without
 * --no-front. BaseUrlOf takes the port as an argument, since the port really bound may be known
 * only later, while ListeningUrl just formats an address.
 */
#include "ServerOptions.h"

#include "ClientAddress.h"
#include "system/WholeNumber.h"

namespace quellox::server {

namespace {

// Number is deduced from the option's field, so the same call parses int and 64-bit options. On
// failure the field keeps what it held and false is returned; range checks are left to the caller.
template <typename Number>
bool ParseNumber(const std::string& text, Number& value) {
  const auto parsed = ParseWholeNumber<Number>(text);
  value = parsed.value_or(value);
  return parsed.has_value();
}

// A reply field cannot hold its separator, a line break would end the reply line, and
// "=" could start a field of its own for a client that takes the first "key=" it sees.
bool IsReplyValue(const std::string& text) { return text.find_first_of(";=\r\n") == std::string::npos; }

}  // namespace

// Kept by hand beside ParseServerOptions: an option added there has to be added here too, as do
// the defaults and ranges quoted in the text.
std::string ServerUsage() {
  return "usage: quellox-server [--address A] [--port N] [--data-dir DIR] [--public-url URL]\n"
         "                      [--latest-builddate YYMMDD] [--latest-version TEXT] [--whatsnew TEXT]\n"
         "                      [--downpage URL] [--postgres CONNINFO] [--trusted-proxy ADDR[/BITS],...]\n"
         "                      [--uploads-per-hour N] [--upload-burst N] [--max-rules N]\n"
         "                      [--max-rule-bytes N] [--max-rules-per-network N] [--no-front]\n"
         "                      [--access-log FILE|-] [--workers N]\n"
         "       quellox-server --list-uploads [--data-dir DIR | --postgres CONNINFO]\n"
         "       quellox-server --publish FILE [--signing-key KEY] [--stage] [--data-dir DIR]\n"
         "       quellox-server --activate YYMMDD [--data-dir DIR]\n"
         "       quellox-server --prune [--keep-days N] [--data-dir DIR]\n"
         "       quellox-server --prune-uploads [--older-than 90d] [--data-dir DIR | --postgres CONNINFO]\n"
         "       quellox-server --make-key DIR\n"
         "--make-key writes a new key pair into DIR: signing-key.pem, the private key (for\n"
         "--signing-key; readable by its owner only), and signing-key.pub, the public key\n"
         "that clients are built or set up to trust. A publish with --signing-key serves the\n"
         "database's signature beside it.\n"
         "A publish writes PublicData-YYMMDD.txt (and its .sig), never changed afterwards,\n"
         "then serves it; with --stage it only writes them, and --activate YYMMDD serves\n"
         "them later (stage on every host first, then activate each). --prune removes the\n"
         "versions replaced more than --keep-days days ago (30).\n"
         "--public-url is required unless --address is a loopback address, and so is\n"
         "--no-front: the server is meant to run behind nginx (server/deploy). The texts of\n"
         "--latest-version, --whatsnew, --downpage and --public-url cannot hold \";\", \"=\"\n"
         "or a line break.\n";
}

// Looks at the text alone and resolves nothing: another host name or a longer spelling of ::1
// counts as not loopback, and then needs --public-url and --no-front to serve.
bool IsLoopbackAddress(const std::string& address) {
  return address == "localhost" || address == "::1" || address.starts_with("127.");
}

std::string BaseUrlOf(const ServerOptions& options, int boundPort) {
  if (!options.PublicUrl.empty()) {
    return options.PublicUrl;
  }
  if (!IsLoopbackAddress(options.Address)) {
    return std::string();
  }
  const std::string host = options.Address == "::1" ? "[::1]" : options.Address;
  return "http://" + host + ":" + std::to_string(boundPort) + "/";
}

std::string ListeningUrl(const std::string& address, int port) {
  const std::string host = address.find(':') != std::string::npos ? "[" + address + "]" : address;
  return "http://" + host + ":" + std::to_string(port) + "/";
}

// The result starts from the defaults in ServerOptions. An option given twice keeps its last
// value, except --trusted-proxy, which collects them. The first bad argument ends the parse, and
// error is set on each path that returns nullopt.
std::optional<ServerOptions> ParseServerOptions(const std::vector<std::string>& args, std::string& error) {
  ServerOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    // The switches that take no value come first: below this block the next argument is consumed
    // as a value, and a switch at the end of the line would be reported as missing one.
    if (name == "--list-uploads" || name == "--stage" || name == "--prune" || name == "--no-front" ||
        name == "--prune-uploads") {
      (name == "--list-uploads"    ? options.ListUploads
       : name == "--stage"         ? options.Stage
       : name == "--prune"         ? options.Prune
       : name == "--prune-uploads" ? options.PruneUploads
                                   : options.NoFront) = true;
      continue;
    }
    // Runs before the name is looked up, so an unknown option in last place is reported as missing
    // its value, not as unknown.
    if (i + 1 >= args.size()) {
      error = "missing value for " + name;
      return std::nullopt;
    }
    // Steps i past the value, so the loop goes on with the next name. The value is taken as it
    // stands, even when it begins with "--".
    const std::string& value = args[++i];
    if (name == "--address") {
      options.Address = value;
    } else if (name == "--port") {
      // 0 is accepted as well as 1 to 65535. A number that fails to parse is caught by the first
      // test, before the range is looked at.
      if (!ParseNumber(value, options.Port) || options.Port < 0 || options.Port > 65535) {
        error = "bad port: " + value;
        return std::nullopt;
      }
    } else if (name == "--data-dir") {
      options.DataDir = value;
    } else if (name == "--latest-builddate") {
      if (!ParseNumber(value, options.LatestBuildDate) || options.LatestBuildDate < 0) {
        error = "bad build date: " + value;
        return std::nullopt;
      }
    } else if (name == "--latest-version" || name == "--whatsnew" || name == "--downpage") {
      // Tested before storing, because these texts go into reply fields; see IsReplyValue.
      if (!IsReplyValue(value)) {
        error = name + " cannot hold \";\", \"=\" or a line break";
        return std::nullopt;
      }
      (name == "--latest-version" ? options.LatestVersion
       : name == "--whatsnew"     ? options.Whatsnew
                                  : options.Downpage) = value;
    } else if (name == "--public-url") {
      options.PublicUrl = value;
      if (!options.PublicUrl.empty() && options.PublicUrl.back() != '/') {
        options.PublicUrl += '/';
      }
      if (!IsReplyValue(options.PublicUrl)) {
        error = "--public-url cannot hold \";\", \"=\" or a line break";
        return std::nullopt;
      }
    } else if (name == "--workers") {
      if (!ParseNumber(value, options.Workers) || options.Workers < 1 || options.Workers > 256) {
        error = "bad number of workers (1 to 256): " + value;
        return std::nullopt;
      }
    } else if (name == "--access-log") {
      options.AccessLog = value;
    } else if (name == "--postgres") {
      options.Postgres = value;
    } else if (name == "--trusted-proxy") {
      // Compared as addresses, so a host name would never match. Given again, the
      // ranges add up.
      if (!AddressRanges::Parse(value)) {
        error = "--trusted-proxy must be IP addresses or ranges (10.0.0.0/8): " + value;
        return std::nullopt;
      }
      options.TrustedProxy += (options.TrustedProxy.empty() ? "" : ",") + value;
    } else if (name == "--uploads-per-hour") {
      if (!ParseNumber(value, options.UploadsPerHour) || options.UploadsPerHour < 0) {
        error = "bad upload rate: " + value;
        return std::nullopt;
      }
    } else if (name == "--upload-burst") {
      if (!ParseNumber(value, options.UploadBurst) || options.UploadBurst < 0) {
        error = "bad upload burst: " + value;
        return std::nullopt;
      }
    } else if (name == "--max-rules") {
      if (!ParseNumber(value, options.MaxRules) || options.MaxRules < 0) {
        error = "bad rule cap: " + value;
        return std::nullopt;
      }
    } else if (name == "--max-rules-per-network") {
      if (!ParseNumber(value, options.MaxRulesPerNetwork) || options.MaxRulesPerNetwork < 0) {
        error = "bad rule cap per network: " + value;
        return std::nullopt;
      }
    } else if (name == "--max-rule-bytes") {
      if (!ParseNumber(value, options.MaxRuleBytes) || options.MaxRuleBytes < 0) {
        error = "bad rule byte cap: " + value;
        return std::nullopt;
      }
    } else if (name == "--publish") {
      options.Publish = value;
    } else if (name == "--signing-key") {
      options.SigningKey = value;
    } else if (name == "--activate") {
      // 0 is refused here because an Activate of 0 means that no activation was asked for, and the
      // server would start serving instead.
      if (!ParseNumber(value, options.Activate) || options.Activate <= 0) {
        error = "bad database date: " + value;
        return std::nullopt;
      }
    } else if (name == "--older-than") {
      // Days, written as 90d or 90.
      const std::string days = value.ends_with('d') ? value.substr(0, value.size() - 1) : value;
      // One trailing "d" is taken off, so 90d and 90 both give 90. At least one day is required,
      // whereas --keep-days also takes 0.
      if (!ParseNumber(days, options.PruneUploadsDays) || options.PruneUploadsDays < 1) {
        error = "bad age (days, as 90d): " + value;
        return std::nullopt;
      }
    } else if (name == "--keep-days") {
      if (!ParseNumber(value, options.KeepDays) || options.KeepDays < 0) {
        error = "bad number of days: " + value;
        return std::nullopt;
      }
    } else if (name == "--make-key") {
      options.MakeKey = value;
    } else {
      error = "unknown option " + name;
      return std::nullopt;
    }
  }
  // The checks on combinations wait until the loop is done, so the options may come in either
  // order.
  if (!options.SigningKey.empty() && options.Publish.empty()) {
    error = "--signing-key signs what --publish puts in place; give both";
    return std::nullopt;
  }
  if (options.Stage && options.Publish.empty()) {
    error = "--stage writes what --publish names without serving it yet; give both";
    return std::nullopt;
  }
  const bool serves = !options.ListUploads && options.Publish.empty() && options.MakeKey.empty() &&
                      options.Activate == 0 && !options.Prune && !options.PruneUploads;
  if (serves && BaseUrlOf(options, options.Port).empty()) {
    error = "--address " + options.Address +
            " is not a loopback address: give --public-url, the address clients use to reach this server";
    return std::nullopt;
  }
  // nginx in front holds slow and idle connections and caps what a request may send; the
  // server alone keeps fewer of those limits, so facing clients must be asked for.
  if (serves && !IsLoopbackAddress(options.Address) && !options.NoFront) {
    error = "--address " + options.Address +
            " is not a loopback address: run the server behind nginx (server/deploy) on loopback, or give "
            "--no-front to serve clients directly";
    return std::nullopt;
  }
  return options;
}

}  // namespace quellox::server
