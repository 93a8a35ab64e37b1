#include "UploadStore.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <limits>

#include "ClientAddress.h"

namespace quellox::server {

namespace {

using Status = SqlConnection::Status;

void AppendHexEscape(std::string& line, const char* prefix, unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%s%0*x", prefix, digits, value);
  line += buffer;
}

// The length of the well-formed UTF-8 sequence at the start of text and its code point;
// 0 when it is not one.
std::size_t Utf8Sequence(std::string_view text, char32_t& codePoint) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2, codePoint = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) {
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) {
      return 0;
    }
    codePoint = (codePoint << 6) | (byte(i) & 0x3F);
  }
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return 0;
  }
  return length;
}

// Characters that a terminal obeys, shows as nothing, or that move text: two rules that
// differ by one would look the same, and a right-to-left mark turns the line around.
bool IsHiddenCodePoint(char32_t c) {
  return (c >= 0x80 && c <= 0x9F) ||        // C1 controls, which some terminals obey
         c == 0xAD ||                       // soft hyphen
         c == 0xA0 ||                       // no-break space
         c == 0x34F ||                      // combining grapheme joiner
         c == 0x61C ||                      // Arabic letter mark
         c == 0x115F || c == 0x1160 ||      // Hangul fillers
         c == 0x17B4 || c == 0x17B5 ||      // Khmer inherent vowels, shown as nothing
         (c >= 0x180B && c <= 0x180F) ||    // Mongolian variation selectors and vowel separator
         (c >= 0x200B && c <= 0x200F) ||    // zero-width space, joiners, left-to-right and right-to-left marks
         (c >= 0x2028 && c <= 0x202E) ||    // line and paragraph separators, bidirectional embeddings and overrides
         c == 0x202F ||                     // narrow no-break space
         (c >= 0x2060 && c <= 0x206F) ||    // word joiner, invisible operators, bidirectional isolates
         c == 0x2800 ||                     // braille blank
         (c >= 0xFE00 && c <= 0xFE0F) ||    // variation selectors
         c == 0x3164 || c == 0xFFA0 ||      // Hangul fillers
         c == 0xFEFF ||                     // zero-width no-break space (byte-order mark)
         (c >= 0xFFF9 && c <= 0xFFFB) ||    // interlinear annotation
         (c >= 0xFFF0 && c <= 0xFFF8) ||    // unassigned specials
         (c >= 0x1BCA0 && c <= 0x1BCA3) ||  // shorthand format controls
         (c >= 0x1D173 && c <= 0x1D17A) ||  // musical format controls
         (c >= 0xE0000 &&
          c <= 0xE0FFF);  // tags, variation selectors supplement and the rest of that plane's ignorables
}

void AppendEscaped(std::string& line, std::string_view text) {
  while (!text.empty()) {
    const unsigned char ch = static_cast<unsigned char>(text.front());
    char32_t codePoint = 0;
    const std::size_t length = Utf8Sequence(text, codePoint);
    if (length == 0) {
      AppendHexEscape(line, "\\x", ch, 2);
      text.remove_prefix(1);
      continue;
    }
    switch (codePoint) {
      case '\\':
        line += "\\\\";
        break;
      case '\t':
        line += "\\t";
        break;
      case '\r':
        line += "\\r";
        break;
      case '\n':
        line += "\\n";
        break;
      case '\0':
        line += "\\0";
        break;
      default:
        if (codePoint < 0x20 || codePoint == 0x7F) {
          AppendHexEscape(line, "\\x", static_cast<unsigned>(codePoint), 2);
        } else if (IsHiddenCodePoint(codePoint)) {
          if (codePoint > 0xFFFF) {
            AppendHexEscape(line, "\\U", static_cast<unsigned>(codePoint), 8);
          } else {
            AppendHexEscape(line, "\\u", static_cast<unsigned>(codePoint), 4);
          }
        } else {
          line.append(text.substr(0, length));
        }
    }
    text.remove_prefix(length);
  }
}

std::int64_t ToNumber(const std::string& text) {
  std::int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

std::string UtcNowText(std::chrono::system_clock::time_point now) {
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(millis % 1000));
  return buffer;
}

std::string FormatUploadLine(const RuleReport& report) {
  std::string line = std::to_string(report.Reports) + '\t' + std::to_string(report.Clients) + '\t';
  AppendEscaped(line, report.FirstSeenUtc);
  line += '\t';
  AppendEscaped(line, report.LastSeenUtc);
  line += '\t';
  AppendEscaped(line, report.RuleInfo);
  return line;
}

bool IsStorableUpload(std::string_view text) {
  while (!text.empty()) {
    char32_t codePoint = 0;
    const std::size_t length = Utf8Sequence(text, codePoint);
    if (length == 0 || codePoint == 0) {
      return false;
    }
    text.remove_prefix(length);
  }
  return true;
}

std::unique_ptr<UploadStore> OpenStore(std::unique_ptr<SqlConnection> db, std::string& error, WallClock clock) {
  if (db->SetUp() != Status::Ok) {
    error = "cannot set up the upload tables: " + db->LastError();
    return nullptr;
  }
  return std::make_unique<UploadStore>(std::move(db), UploadLimits{}, std::move(clock));
}

std::optional<std::int64_t> UploadStore::PruneOlderThan(std::chrono::seconds age) {
  const std::lock_guard lock(mutex_);
  if (!Ready()) {
    return std::nullopt;
  }
  const auto now = clock_();
  const std::string cutoff = UtcNowText(now - age);
  db_->AllowLongStatements(true);
  SqlConnection::Rows rows;
  const bool done = db_->Run(db_->BeginWrite(), {}) == Status::Ok &&
                    db_->Run("SELECT count(*) FROM rules WHERE last_seen < ?1", {cutoff}, &rows) == Status::Ok &&
                    rows.size() == 1 && db_->Run("DELETE FROM rules WHERE last_seen < ?1", {cutoff}) == Status::Ok &&
                    db_->Run("DELETE FROM upload_clients WHERE window_start < ?1",
                             {UtcNowText(now - std::chrono::hours(1))}) == Status::Ok &&
                    db_->Run("COMMIT", {}) == Status::Ok;
  if (!done) {
    db_->Run("ROLLBACK", {});
  }
  db_->AllowLongStatements(false);
  return done ? std::optional<std::int64_t>(ToNumber(rows[0][0])) : std::nullopt;
}

bool UploadStore::Ready() {
  if (ready_) {
    return true;
  }
  const auto now = std::chrono::steady_clock::now();
  if (now < nextSetUp_) {
    return false;
  }
  nextSetUp_ = now + kSetUpRetry;
  ready_ = db_->SetUp() == Status::Ok;
  return ready_;
}

bool UploadStore::Reachable() {
  const std::unique_lock lock(mutex_, kMaxWait);
  if (!lock.owns_lock() || !Ready()) {
    return false;
  }
  SqlConnection::Rows rows;
  // A read of a table, so that a store locked for writing or gone away says so.
  return db_->Run("SELECT rules FROM store_totals", {}, &rows) == Status::Ok && rows.size() == 1;
}

void UploadStore::SetAlert(std::function<void(const std::string&)> alert) {
  const std::lock_guard lock(mutex_);
  alert_ = std::move(alert);
}

void UploadStore::SetLimits(UploadLimits limits) {
  const std::lock_guard lock(mutex_);
  limits_ = limits;
}

UploadStore::Outcome UploadStore::Add(std::string_view ruleInfo, std::string_view client) {
  if (!IsStorableUpload(ruleInfo)) {
    return Outcome::Invalid;
  }
  const std::unique_lock lock(mutex_, kMaxWait);
  if (!lock.owns_lock() || !Ready()) {
    return Outcome::Busy;
  }
  const auto now = clock_();
  const std::string nowText = UtcNowText(now);
  const std::string windowStart = UtcNowText(now - std::chrono::hours(1));
  const std::string rule(ruleInfo);
  const std::string sender(client);
  SqlConnection& db = *db_;

  if (db.Run(db.BeginWrite(), {}) != Status::Ok) {
    db.Run("ROLLBACK", {});
    return Outcome::Busy;
  }
  // Any step that fails leaves the transaction, so nothing is half stored.
  const auto abandon = [&db](Outcome outcome) {
    db.Run("ROLLBACK", {});
    return outcome;
  };
  SqlConnection::Rows rows;
  // Clients whose hour has passed need no row; without this the table keeps every
  // address that ever uploaded. Only windows that began before the last hour: a
  // client still inside its hour keeps its count. Done whatever the upload's outcome.
  const auto pruneWindows = [&] {
    return db.Run("DELETE FROM upload_clients WHERE window_start < ?1", {windowStart}) == Status::Ok;
  };
  if (++adds_ % 256 == 0 && !pruneWindows()) {
    return abandon(Outcome::Busy);
  }
  if (db.Run("SELECT 1 FROM upload_clients WHERE client = ?1", {sender}, &rows) != Status::Ok) {
    return abandon(Outcome::Busy);
  }
  if (rows.empty()) {
    // A new client: the table of hours stays within its cap, ended hours going first.
    const auto windows = [&] {
      SqlConnection::Rows count;
      return db.Run("SELECT count(*) FROM upload_clients", {}, &count) == Status::Ok && count.size() == 1
                 ? ToNumber(count[0][0])
                 : std::numeric_limits<std::int64_t>::max();
    };
    if (windows() >= limits_.MaxClientWindows && (!pruneWindows() || windows() >= limits_.MaxClientWindows)) {
      return db.Run("COMMIT", {}) == Status::Ok ? Outcome::Busy : abandon(Outcome::Busy);
    }
  }
  rows.clear();
  // The client's uploads in its current hour, this one included. A window that starts
  // after now (the clock was set back, or another instance's runs ahead) is moved back
  // to now with its count: it ends within the hour, and skew resets no count.
  if (db.Run("INSERT INTO upload_clients (client, window_start, uploads) VALUES (?1, ?2, 1) "
             "ON CONFLICT (client) DO UPDATE SET "
             "uploads = CASE WHEN upload_clients.window_start < ?3 THEN 1 ELSE upload_clients.uploads + 1 END, "
             "window_start = CASE WHEN upload_clients.window_start < ?3 OR upload_clients.window_start > ?2 THEN ?2 "
             "ELSE upload_clients.window_start END "
             "RETURNING uploads",
             {sender, nowText, windowStart}, &rows) != Status::Ok ||
      rows.size() != 1) {
    return abandon(Outcome::Busy);
  }
  if (ToNumber(rows[0][0]) > limits_.UploadsPerHour) {
    // Kept, as every refusal is: a window moved back to now must stay moved.
    return db.Run("COMMIT", {}) == Status::Ok ? Outcome::RateLimited : abandon(Outcome::Busy);
  }
  rows.clear();
  if (db.Run("SELECT 1 FROM rules WHERE " + db.RuleMatch(), {rule}, &rows) != Status::Ok) {
    return abandon(Outcome::Busy);
  }
  const std::string network = NetworkKey(sender);
  std::string alert;
  if (rows.empty()) {
    // The totals that the tables' triggers keep: the cap costs one row, not a scan. The
    // row stays locked to the end, which also keeps the network's count below true.
    rows.clear();
    if (db.Run("SELECT rules, bytes FROM store_totals" + db.LockedRead(), {}, &rows) != Status::Ok ||
        rows.size() != 1) {
      return abandon(Outcome::Busy);
    }
    if (ToNumber(rows[0][0]) >= limits_.MaxRules ||
        ToNumber(rows[0][1]) + static_cast<std::int64_t>(rule.size()) > limits_.MaxRuleBytes) {
      // The upload still counts: a refusal must not hand its quota back.
      return db.Run("COMMIT", {}) == Status::Ok ? Outcome::Full : abandon(Outcome::Busy);
    }
    const std::int64_t heldRules = ToNumber(rows[0][0]);
    const std::int64_t heldBytes = ToNumber(rows[0][1]);
    const std::int64_t newBytes = heldBytes + static_cast<std::int64_t>(rule.size());
    const auto reachesNinetyPercent = [](std::int64_t before, std::int64_t after, std::int64_t cap) {
      return before * 10 < cap * 9 && after * 10 >= cap * 9;
    };
    if (reachesNinetyPercent(heldRules, heldRules + 1, limits_.MaxRules) ||
        reachesNinetyPercent(heldBytes, newBytes, limits_.MaxRuleBytes)) {
      alert = "the upload store holds 90 % of a cap: " + std::to_string(heldRules + 1) + " of " +
              std::to_string(limits_.MaxRules) + " rules, " + std::to_string(newBytes) + " of " +
              std::to_string(limits_.MaxRuleBytes) + " bytes; new rules are refused at the cap";
    }
    rows.clear();
    if (db.Run("SELECT count(*) FROM rules WHERE network = ?1", {network}, &rows) != Status::Ok || rows.size() != 1) {
      return abandon(Outcome::Busy);
    }
    if (ToNumber(rows[0][0]) >= limits_.MaxRulesPerNetwork) {
      return db.Run("COMMIT", {}) == Status::Ok ? Outcome::NetworkFull : abandon(Outcome::Busy);
    }
  }
  rows.clear();
  if (db.Run("INSERT INTO rules (ruleinfo, reports, first_seen, last_seen, network) VALUES (?1, 1, ?2, ?2, ?3) "
             "ON CONFLICT " +
                 db.RuleConflict() +
                 " DO UPDATE SET reports = rules.reports + 1, "
                 "last_seen = CASE WHEN rules.last_seen < ?2 THEN ?2 ELSE rules.last_seen END "
                 "RETURNING id",
             {rule, nowText, network}, &rows) != Status::Ok ||
      rows.size() != 1) {
    return abandon(Outcome::Busy);
  }
  const std::string ruleId = rows[0][0];
  rows.clear();
  if (db.Run("SELECT count(*) FROM rule_clients WHERE rule_id = ?1", {ruleId}, &rows) != Status::Ok ||
      rows.size() != 1) {
    return abandon(Outcome::Busy);
  }
  if (ToNumber(rows[0][0]) >= limits_.MaxClientsPerRule) {
    return db.Run("COMMIT", {}) == Status::Ok ? Outcome::Stored : abandon(Outcome::Busy);
  }
  if (db.Run("INSERT INTO rule_clients (rule_id, client) VALUES (?1, ?2) ON CONFLICT DO NOTHING", {ruleId, sender}) !=
          Status::Ok ||
      db.Run("COMMIT", {}) != Status::Ok) {
    return abandon(Outcome::Busy);
  }
  if (!alert.empty()) {
    if (alert_) {
      alert_(alert);
    } else {
      std::fprintf(stderr, "quellox-server: %s\n", alert.c_str());
    }
  }
  return Outcome::Stored;
}

std::optional<std::vector<RuleReport>> UploadStore::List(std::string* error) {
  const std::lock_guard lock(mutex_);
  if (!Ready()) {
    if (error != nullptr) {
      *error = db_->LastError();
    }
    return std::nullopt;
  }
  db_->AllowLongStatements(true);
  SqlConnection::Rows rows;
  const Status status = db_->Run(
      "SELECT r.ruleinfo, r.reports, (SELECT count(*) FROM rule_clients c WHERE c.rule_id = r.id) AS clients, "
      "r.first_seen, r.last_seen FROM rules r ORDER BY r.reports DESC, clients DESC, r.first_seen, r.id",
      {}, &rows);
  if (status != Status::Ok && error != nullptr) {
    *error = db_->LastError();
  }
  db_->AllowLongStatements(false);
  if (status != Status::Ok) {
    return std::nullopt;
  }
  std::vector<RuleReport> reports;
  reports.reserve(rows.size());
  for (auto& row : rows) {
    reports.push_back({std::move(row[0]), ToNumber(row[1]), ToNumber(row[2]), std::move(row[3]), std::move(row[4])});
  }
  return reports;
}

}  // namespace quellox::server
