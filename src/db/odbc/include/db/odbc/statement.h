// One ODBC statement: runs a batch as written and reads its rows column by column.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "db/odbc/connection.h"
#include "db/odbc/field.h"
#include "db/odbc/odbc_error.h"
#include "db/odbc/row_block.h"
#include "db/odbc/wide_text.h"

namespace odbc {

// Field kind of an ODBC SQL type; `type_name` tells money from decimal.
FieldKind kind_of_sql_type(SQLSMALLINT sql_type, std::string_view type_name);

// Owns its statement handle; must be freed before its Connection disconnects. Every
// failure throws DatabaseError (with the connection's dead/alive verdict).
class Statement {
 public:
  explicit Statement(const Connection& connection);

  // Gives up a statement that has not finished after `seconds` (the driver cancels it and
  // reports HYT00); none is the default.
  void set_timeout(int seconds);

  // Sends `text` (UTF-8) unchanged (SQLExecDirect: no parameters bound, nothing prepared)
  // and moves to the first result of the batch that has columns, skipping row counts and
  // messages. False when the batch produced no result set; then the whole batch has run.
  // A driver that takes UTF-8 gets the text itself; any other gets a UTF-16 copy.
  bool execute(std::string_view text);
  // Says whether a result set, by its columns, is the one a caller looks for.
  using ResultFilter = std::function<bool(const std::vector<ColumnDesc>&)>;
  // As Execute, but moves to the first result set that `wanted` accepts, reading past the
  // others. A server error before it that the batch went on after does not end the search
  // (a procedure's RAISERROR, say); when the batch ends without such a result set, the
  // first of those errors is raised, or false returned when there was none. A lost
  // connection raises at once.
  bool execute_until(std::string_view text, const ResultFilter& wanted);
  const std::vector<ColumnDesc>& columns() const { return columns_; }
  // Reads the next row of the current result set into `row` (one value per column).
  // At the end it runs the rest of the batch, so that a later error still raises, and
  // gives false.
  bool fetch(std::vector<FieldValue>& row);
  // As fetch(), but leaves the rest of the batch alone at the end of the result set, for
  // next_result().
  bool fetch_in_result(std::vector<FieldValue>& row);
  // Moves past the current result set to the next one that has columns; false when the
  // batch has none left. Throws the server's error of a statement on the way.
  bool next_result();

  // Reading a large result many rows per fetch, instead of fetch(): binds the columns of
  // the current result set to buffers of at most about `buffer_bytes` in all, read by
  // block(); the first blocks are small, and grow while they come full.
  // Text is bound in UTF-16; values as stored where `forms` allow. A result with text of unbounded
  // length (the max types, sql_variant) is read one row per fetch instead.
  void start_blocks(std::size_t buffer_bytes, const DriverDataForms& forms);
  // Reads the next block of rows into block() and gives their number; 0 at the end, after
  // the rest of the batch has run, so that a later error still raises. When an error
  // follows some rows of a block, those rows come first and the next call throws it.
  std::size_t fetch_block();
  const RowBlock& block() const { return block_; }

 private:
  bool move_to_result_with_columns();
  // Runs what the batch has after the current result set; throws its first error.
  void finish_batch();
  // Sets how a column of `c.kind` (ODBC type `sql_type`, `chars` wide) is read in blocks:
  // its form, C type and buffer width; `raw` where the driver hands values as stored. False
  // for text no buffer holds, which has the whole result read one row per fetch.
  static bool choose_block_form(RowBlock::Column& c, SQLSMALLINT sql_type, SQLULEN chars, bool raw);
  // Sizes block_'s buffers for one row per fetch, each column read with SQLGetData.
  void prepare_row_by_row();
  // Binds block_'s column buffers, block_.capacity_ rows each, for the fetches to fill.
  void bind_block_buffers();
  // block_ read one row at a time: each of its columns with SQLGetData.
  void read_row_with_get_data();
  // SQLExecDirect, with FreeTDS's silent refusal of a "?" explained.
  SQLRETURN send(std::string_view text);
  void describe(SQLSMALLINT count);
  void read_column(SQLUSMALLINT index, FieldKind kind, FieldValue& out);
  // Reads character data of any length; false for NULL.
  bool read_wide(SQLUSMALLINT index);
  void check(SQLRETURN rc, const char* what) const;

  SQLHDBC dbc_;
  bool utf8_text_;  // the driver takes statement text as UTF-8 (DriverDataForms)
  // The driver writes into block_'s buffers and the fields below until the handle is
  // freed, so they are declared first and destroyed after it.
  RowBlock block_;
  SQLULEN fetched_ = 0;
  std::vector<SQLUSMALLINT> status_;
  std::optional<DatabaseError> pending_error_;
  StmtHandle handle_;
  std::vector<ColumnDesc> columns_;
  std::vector<SQLSMALLINT> sql_types_;
  std::vector<SQLULEN> sizes_;  // column sizes: characters of text columns
  std::vector<SQLWCHAR> buffer_;
  WideText wide_;
};

}  // namespace odbc
