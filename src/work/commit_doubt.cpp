#include "work/commit_doubt.h"

#include <algorithm>
#include <exception>
#include <string>
#include <thread>

#include "db/erp_objects.h"
#include "db/sql_literals.h"
#include "platform/stop_request.h"

namespace work {

namespace {

using Clock = std::chrono::steady_clock;

// The statement's limit: FreeTDS gives up on a reply that does not come only after as
// long again for its cancel, so that the check's statement ends within twice this. The
// lock is waited for less, so that a lock time-out (error 1222), not the statement's, ends
// a wait on a server that answers.
constexpr int kCheckTimeoutSeconds = 5;
constexpr int kCheckLockTimeoutMs = 4000;
constexpr int kLoginTimeoutSeconds = 5;
// Pauses before the check is tried again: a connection cut on its way up is often the
// network's moment, not the server's state.
constexpr std::chrono::milliseconds kRetryPauses[] = {std::chrono::milliseconds(250), std::chrono::milliseconds(500)};

// One look for the row on a new connection; throws what fails.
CommitDoubt::Finding look_for(const db::Session& lost, const CommitEvidence& evidence, Clock::time_point deadline) {
  const auto left = [&] {
    return static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(deadline - Clock::now()).count());
  };
  const std::unique_ptr<db::Session> session = lost.open_another(std::clamp(left(), 1, kLoginTimeoutSeconds));
  const int timeout = std::clamp(left() / 2, 1, kCheckTimeoutSeconds);
  auto query = session->create_query();
  query->set_timeout(timeout);
  // A locking read also where the database reads row versions: an uncommitted row is
  // waited for, never taken as absent.
  query->set_text("SET LOCK_TIMEOUT " + std::to_string(std::min(kCheckLockTimeoutMs, timeout * 1000 - 500)) +
                  " SELECT COUNT(*) FROM " + std::string(evidence.table) + " WITH (READCOMMITTEDLOCK) WHERE ID=" +
                  std::to_string(evidence.id));
  query->open();
  return query->field(0).as_int64() > 0 ? CommitDoubt::Finding::Committed : CommitDoubt::Finding::NotCommitted;
}

// Whether a failed look may be tried again: the connection did not come up, or broke. A
// server that answered the statement (a lock still held, an error) has said what it will
// say, and a driver that is missing stays missing.
bool worth_another_look(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const db::DatabaseError& e) {
    const db::ErrorKind kind = e.kind();
    if (kind == db::ErrorKind::DriverMissing || kind == db::ErrorKind::ValueRefused) return false;
    return e.target().has_value() || kind == db::ErrorKind::ConnectionLost;
  } catch (...) {
    return false;
  }
}

std::string text_of(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown error";
  }
}

}  // namespace

OrderMarks marks_of(const OrderDocument& order) {
  return {order.order_system_id, order.pairing_mark, !order.items.empty(), std::nullopt};
}

void ask_header_there_before(db::Query& query, OrderMarks& marks) {
  if (!marks.pairing_mark || marks.adds_lines) return;
  query.close();
  query.set_text("SELECT COUNT(*) FROM " + std::string(db::kTableOrderHeaders) + " WHERE " +
                 std::string(db::kColumnPairingMark) + "=" + db::n_quoted(*marks.pairing_mark));
  query.open();
  marks.header_there_before = query.field(0).as_int64() > 0;
  query.close();
}

std::optional<CommitEvidence> find_commit_evidence(db::Query& query, const OrderMarks& marks,
                                                   const ImportOutcome& created) {
  const CommitEvidence header{db::kTableOrderHeaders, created.header_id};
  if (!marks.pairing_mark) return header;
  if (!marks.adds_lines) {
    if (marks.header_there_before == false) return header;
    return std::nullopt;
  }
  query.close();
  query.set_text("SELECT MAX(ID) FROM " + std::string(db::kTableOrderLines) + " WHERE " +
                 std::string(db::kColumnLineHeader) + "=" + std::to_string(created.header_id));
  query.open();
  const db::Field line = query.field(0);
  if (line.is_null()) return std::nullopt;
  return CommitEvidence{db::kTableOrderLines, line.as_int64()};
}

CommitDoubt check_commit(const db::Session& lost, const CommitEvidence& evidence) noexcept {
  const platform::Activity checking("checking on a new connection whether the order was committed");
  const auto deadline = Clock::now() + kCommitCheckLimit;
  CommitDoubt doubt;
  std::exception_ptr failure;
  for (std::size_t attempt = 0;; ++attempt) {
    try {
      doubt.finding = look_for(lost, evidence, deadline);
      return doubt;
    } catch (...) {
      failure = std::current_exception();
    }
    if (attempt == std::size(kRetryPauses) || !worth_another_look(failure)) break;
    // Another look needs time for a login and a statement.
    if (deadline - Clock::now() < kRetryPauses[attempt] + std::chrono::seconds(2)) break;
    std::this_thread::sleep_for(kRetryPauses[attempt]);
  }
  doubt.finding = CommitDoubt::Finding::Unknown;
  doubt.check_failure = text_of(failure);
  return doubt;
}

}  // namespace work
