// Query: the query object every SQL text of the program goes through.
//
// Made by Session::create_query; the caller owns it (std::unique_ptr) and frees it before the
// session. Used by one thread at a time, like its session.
//
// Typical use (the order import):
//   auto q = sql.create_query();
//   q->set_lines({"declare @x int", "select 1, N'text'"});   // or q->set_text(...)
//   q->set_never_reexecute();                               // a batch that must not run twice
//   q->execute();                                         // throws DatabaseError on any failure
//   if (!q->eof()) { int id = q->field(0).as_int32(); std::string s = q->field(1).as_string(); }
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/database_error.h"
#include "db/odbc/field.h"
#include "db/odbc/row_block.h"

namespace odbc {
class Connection;
class Statement;
}

namespace db {

class Session;

// A result set's columns and values, as the layers above name them (defined by the ODBC
// layer, db/odbc/field.h and row_block.h).
using ColumnDesc = odbc::ColumnDesc;
using Field = odbc::Field;
using FieldKind = odbc::FieldKind;
using RowBlock = odbc::RowBlock;

class Query {
 public:
  // Prefer Session::create_query. `session` is not owned and must outlive the query.
  explicit Query(Session* session);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  // The text is a list of lines: the server receives every line followed by CR LF. It is
  // sent as written: "?" and ":name" are not parameter markers. (FreeTDS counts a bare "?"
  // outside quotes and comments as a marker and refuses the batch; no T-SQL the program
  // writes has one.) It is held once, in UTF-8, which the driver takes as it is where it can
  // (odbc::Statement): an import batch is megabytes.
  //
  // Replaces the text by `text` split into lines at CR LF, CR or LF (a final line break
  // adds no empty line); a text already in that form is taken over as it is, not copied.
  void set_text(std::string text);
  // Replaces the text by `lines`, taken as they are (a line break inside one is sent as it
  // stands, as in a text literal).
  void set_lines(const std::vector<std::string>& lines);
  // The text exactly as it is sent.
  const std::string& text() const { return text_; }

  // Runs the text and fetches all rows of its first result set, so that the session is
  // free for the next statement; positions on the first row. With a signature on the
  // session, the signature comment is the first line of the text until close().
  // Throws DatabaseError (also when the batch returns no result set: "no result set").
  void open();
  // As open(), for results of any size: holds one block of rows at a time (block()), and
  // next_block() fetches the next one from the server, so memory stays constant. Until the
  // last block is read or the query is closed, the session runs nothing else: another
  // query of it raises, and closing or reopening the session ends this one's result first.
  // A lost connection is retried only before the first block is read.
  void open_blocks();
  // For a text of two result sets whose first, a short one, says whether the second is
  // wanted (a check ahead of a large query, in one batch): runs it, reads the first result
  // set whole and asks `read_on` about it (its rows readable by field(), as after open()).
  // When that answers true, reads the second result set as open_blocks() does and gives
  // true; otherwise gives up the rest of the batch, closes the query and gives false. A lost
  // connection is retried as for open_blocks(), before the first block is read. A batch
  // that ends without a second result set gives an empty one (no columns, no rows). Throws
  // DatabaseError.
  using ReadOn = std::function<bool(const Query&)>;
  bool open_blocks_after(const ReadOn& read_on);
  // Runs the text as a statement (the signature comment is added for the run and taken
  // out afterwards, also on failure). When the batch returns a result set, the query is
  // left open on it with all rows fetched; otherwise it is closed.
  void execute();
  // Says whether a result set, by its columns, is the one the caller reads.
  using ResultFilter = std::function<bool(const std::vector<odbc::ColumnDesc>&)>;
  // As execute(), but leaves the query open on the first result set that `wanted` accepts:
  // result sets before it are read past, and so are server errors that the batch went on
  // after. Without such a result set the first of those errors is raised, or the query
  // is closed. Errors after it raise as with execute().
  void execute(const ResultFilter& wanted);
  // Ends reading (drops the rows or the server-side result) and takes out the signature.
  // Never throws.
  void close() noexcept;
  bool active() const { return active_; }
  // The session that made the query (not owned).
  Session* session() const { return session_; }

  // After a lost connection the session reconnects and runs the text once more (see Session).
  // A query marked here is never run a second time: the loss is raised as DatabaseError.
  void set_never_reexecute(bool never = true) { never_reexecute_ = never; }
  // A run whose reply has not come after `seconds` fails with a time-out (DatabaseError of
  // kind Timeout). 0, the default: the session's reply limit (TimeLimits), if any.
  void set_timeout(int seconds) { timeout_seconds_ = seconds; }

  // Rows of the open result set. eof() is true past the last row (and on an empty or
  // closed result).
  bool eof() const;
  void next();
  // The rows of the current block after open_blocks(); the next block replaces them.
  const odbc::RowBlock& block() const;
  // Fetches the next block; false (and eof()) past the last one.
  bool next_block();
  // The number of rows fetched (all of them, except after open_blocks()).
  std::size_t record_count() const { return rows_.size(); }
  int field_count() const { return static_cast<int>(columns_.size()); }
  // Column `index` (from 0) of the current row. Throws std::out_of_range for a bad index
  // or when there is no current row (as after open_blocks()).
  odbc::Field field(int index) const;
  const std::vector<odbc::ColumnDesc>& columns() const { return columns_; }

 private:
  friend class Session;
  enum class Mode { FetchAll, Blocks, BlocksAfterFirst, Statement };
  // `wanted` for Statement, `read_on` for BlocksAfterFirst.
  void run(Mode mode, const ResultFilter& wanted = {}, const ReadOn& read_on = {});
  void run_once(Mode mode, const ResultFilter& wanted, const ReadOn& read_on);
  // Reads the rest of the current result set of `statement` into rows_, from its first row.
  void fetch_rows(odbc::Statement& statement, bool finish_batch);
  // Reads the current result set of `statement` in blocks from now on.
  void start_blocks(std::unique_ptr<odbc::Statement> statement, const odbc::Connection& connection);
  // Forgets the result set, leaving the text and the signature state alone.
  void clear_result() noexcept;
  // Lets go of the statement read in blocks and of the session's connection it occupies.
  void end_stream() noexcept;
  void add_signature();
  void remove_signature();

  Session* session_;
  bool signed_ = false;
  bool never_reexecute_ = false;
  int timeout_seconds_ = 0;
  std::string text_;  // each line followed by CR LF

  bool active_ = false;
  bool blocks_ = false;
  std::unique_ptr<odbc::Statement> stream_;  // read in blocks
  std::vector<odbc::ColumnDesc> columns_;
  std::vector<std::vector<odbc::FieldValue>> rows_;  // all rows, unless read in blocks
  std::size_t current_ = 0;
  bool eof_ = true;
};

}  // namespace db
