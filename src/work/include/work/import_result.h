// The outcome of an import, and how it is read from the status row of the batch.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/query.h"

namespace work {

// The batch ran but gave no status row.
class NoBatchResult : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The row the check ahead of the batch returns for an order already in the ERP (import_batch.h):
// the header's ID in a column of this name, then its order number and delivery place.
inline constexpr std::string_view kEarlierImportColumn = "ImportedHeader";

// The batch's own status row, told from result sets of the procedures it calls by its
// shape: unnamed columns, an integer @Ret and either the three values of success or the
// error text; or the row of an order already imported, by its first column's name.
bool is_import_status_result(const std::vector<db::ColumnDesc>& columns);

// A commit whose reply never came: the connection failed after COMMIT TRAN was handed to
// the driver and before its reply was read. What a new connection then found out.
struct CommitDoubt {
  enum class Finding {
    Committed,     // a row that exists only after the commit is there
    NotCommitted,  // it is not, and the state seen was the committed one
    Unknown,       // the check could not be made, or could not tell
  };
  std::string lost;  // why the reply was not read
  Finding finding = Finding::Unknown;
  std::string check_failure;  // Unknown: why
  bool operator==(const CommitDoubt&) const = default;
};

// How an import ended.
struct ImportOutcome {
  enum class Kind {
    Created,          // the order is in the ERP
    BatchFailed,      // the batch reported a failed step
    DocumentRefused,  // the document lacks something; nothing of the batch was sent
    Failed,           // any other error
    CommitUnknown,    // the batch succeeded, and whether its commit took effect is unknown
    // Sent again: an order with its kelmarId stands in the ERP already, and nothing was written.
    AlreadyImported,
  };
  Kind kind = Kind::Failed;
  // Created, CommitUnknown, AlreadyImported: the header's ID, its order number, and the
  // delivery place's ID when the batch created one (else empty; AlreadyImported: the
  // header's delivery place when the document asks for a new one).
  std::int64_t header_id = 0;
  std::string order_number;
  std::string place_id;
  // CommitUnknown: what else names the order, for an operator to look for it: the order
  // system's ID (kelmarId) and the pairing mark (empty without one).
  std::string kelmar_id;
  std::string pairing_mark;
  // BatchFailed: the batch's step that failed (@Ret, 1 to 6).
  std::int64_t failed_step = 0;
  // BatchFailed: the batch's message (@Chyba); DocumentRefused, Failed: what went wrong.
  std::string message;
  // Failed by a database error: what it was (a lock or a reply waited for too long, a
  // connection lost...); Unknown otherwise.
  db::Cause cause = db::Cause::Unknown;
  // Set when the commit was in doubt (then Created, Failed or CommitUnknown).
  std::optional<CommitDoubt> commit_doubt;
  bool operator==(const ImportOutcome&) const = default;
};

// The outcome from the batch's status row: success (@Ret <= 0, @IDH, @CisloZakazky,
// @IDAdr) or a failed step (@Ret > 0, @Chyba), or from the row of an order already imported. Throws NoBatchResult when the batch gave no
// row, DatabaseError or ConvertError for columns that do not read as expected.
ImportOutcome read_import_status(const db::Query& query);

}  // namespace work
