// The list export: one ERP view written as ";"-separated lines.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "db/session.h"
#include "platform/std_output.h"

namespace work {

// How an export ended.
struct ExportOutcome {
  enum class Kind {
    Done,         // every row written
    ViewMissing,  // the view does not exist in schema dbo; nothing written
    Failed,       // an error, written as one line ("<name>: <message>") after the rows already written
  };
  Kind kind = Kind::Done;
  // Failed by a database error: what it was; Unknown otherwise.
  db::Cause cause = db::Cause::Unknown;
  std::string message{};  // Failed: what went wrong
  bool operator==(const ExportOutcome&) const = default;
};

// Checks that view `view` exists in schema dbo, runs `select` on the open `session` and
// writes one ";"-separated line per row to `out` as the rows arrive. The check and the
// query go in one batch (with the session options, on a new connection). Throws only
// db::SessionOpenError, when those options fail (nothing written), and a failure writing the
// error line.
ExportOutcome export_view(std::string_view select, db::Session& session, std::string_view view,
                        platform::StdOutput& out);

// What the error line of the export calls an error: the names the calling systems know
// ("EMSError" for a database error), whatever the classes are called here.
std::string_view error_line_name(const std::exception& error);

}  // namespace work
