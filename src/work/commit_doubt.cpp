#include "work/commit_doubt.h"

#include <exception>
#include <string>

#include "db/erp_objects.h"

namespace work {

namespace {

// Long enough for a commit the server is still writing, short against an operator waiting
// for a result line; the statement's own limit lies above it, so that a lock time-out
// (error 1222) is what ends a wait on a server that answers.
constexpr int kCheckLockTimeoutMs = 5000;
constexpr int kCheckTimeoutSeconds = 10;

}  // namespace

OrderMarks marks_of(const OrderDocument& order) {
  return {order.order_system_id, order.pairing_mark, !order.items.empty()};
}

std::optional<CommitEvidence> find_commit_evidence(db::Query& query, const OrderMarks& marks,
                                                   const ImportOutcome& created) {
  if (!marks.pairing_mark) return CommitEvidence{db::kTableOrderHeaders, created.header_id};
  if (!marks.adds_lines) return std::nullopt;
  query.close();
  query.set_text("SELECT MAX(ID) FROM " + std::string(db::kTableOrderLines) + " WHERE " +
                 std::string(db::kColumnLineHeader) + "=" + std::to_string(created.header_id));
  query.open();
  const db::Field line = query.field(0);
  if (line.is_null()) return std::nullopt;
  return CommitEvidence{db::kTableOrderLines, line.as_int64()};
}

CommitDoubt check_commit(const db::Session& lost, const CommitEvidence& evidence) noexcept {
  CommitDoubt doubt;
  try {
    const std::unique_ptr<db::Session> session = lost.open_another();
    auto query = session->create_query();
    query->set_timeout(kCheckTimeoutSeconds);
    // A locking read also where the database reads row versions: an uncommitted row is
    // waited for, never taken as absent.
    query->set_text("SET LOCK_TIMEOUT " + std::to_string(kCheckLockTimeoutMs) + " SELECT COUNT(*) FROM " +
                    std::string(evidence.table) + " WITH (READCOMMITTEDLOCK) WHERE ID=" + std::to_string(evidence.id));
    query->open();
    doubt.finding = query->field(0).as_int64() > 0 ? CommitDoubt::Finding::Committed : CommitDoubt::Finding::NotCommitted;
  } catch (const std::exception& e) {
    doubt.finding = CommitDoubt::Finding::Unknown;
    doubt.check_failure = e.what();
  } catch (...) {
    doubt.finding = CommitDoubt::Finding::Unknown;
    doubt.check_failure = "Unknown error";
  }
  return doubt;
}

}  // namespace work
