// A commit whose reply was lost: which row tells whether it took effect, and the check for
// that row on a new connection.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "db/query.h"
#include "db/session.h"
#include "work/import_result.h"
#include "work/order_document.h"

namespace work {

// A row that exists only once the import's transaction has committed: one it inserted,
// known by its identity value, which the server never hands out again after a rollback.
struct CommitEvidence {
  std::string_view table;
  std::int64_t id = 0;
};

// What of an order a commit in doubt needs, kept once the document is gone: its ID in the
// order system (kelmarId), its pairing mark, and whether the batch adds lines.
struct OrderMarks {
  std::string kelmar_id;
  std::optional<std::string> pairing_mark;
  bool adds_lines = false;
  // For an order with a pairing mark and no lines: whether a header with that mark was
  // there before the batch (header_found_before). Nothing when not asked.
  std::optional<bool> header_there_before;
};
OrderMarks marks_of(const OrderDocument& order);

// An order with a pairing mark and no lines leaves no row of its own behind a header that
// its mark finds; one whose mark finds none leaves the header it creates. Which of the two
// it is, is asked on `query` before the batch, for such orders only (one statement): sets
// marks.header_there_before. Throws DatabaseError.
void ask_header_there_before(db::Query& query, OrderMarks& marks);

// The row to look for after the batch of the order that `marks` tell reported `created`,
// asked on `query` inside the transaction, before the commit. A new header is its own
// evidence and costs no statement; a header found by its pairing mark existed before, so one
// of the lines the batch added is read: the newest of the header's lines (the batch's price
// recalculation has updated the header row, so another import to the same order, which
// recalculates it too, waits for this transaction). Without lines, the header is the
// evidence when no header had the mark before the batch. Nothing when the batch left no row
// of its own. Throws DatabaseError.
std::optional<CommitEvidence> find_commit_evidence(db::Query& query, const OrderMarks& marks,
                                                   const ImportOutcome& created);

// The whole of a check: a login time-out and a statement of at most 10 seconds.
inline constexpr std::chrono::seconds kCommitCheckLimit{15};

// Looks for `evidence` on a new session opened as `lost` was, within kCommitCheckLimit in
// all: a connection that fails, or fails before it answers, is tried again a few times
// while time is left; a row lock still held by the lost connection's transaction (the
// server has not noticed that connection's end yet) is waited for only briefly, and leaves
// the finding Unknown. Never throws.
CommitDoubt check_commit(const db::Session& lost, const CommitEvidence& evidence) noexcept;

}  // namespace work
