#include "db/query.h"

#include <stdexcept>

#include "db/batch_start.h"
#include "db/odbc/statement.h"
#include "db/session.h"
#include "text/line_text.h"

namespace db {

namespace {

// Buffers of a block read: large enough that a fetch brings hundreds of typical rows, small
// against the process's few megabytes.
constexpr std::size_t kBlockBytes = 256 * 1024;

std::string signature_line(const std::string& signature) { return "/* " + signature + " */\r\n"; }

}  // namespace

Query::Query(Session* session) : session_(session) {}

Query::~Query() { close(); }

void Query::set_text(std::string text) {
  text_ = text::is_crlf_lines(text) ? std::move(text) : text::crlf_lines(text);
}

void Query::set_lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  text_ = std::move(text);
}

void Query::add_signature() {
  if (!session_ || session_->signature_.empty()) return;
  signed_ = true;
  text_.insert(0, signature_line(session_->signature_));
}

void Query::remove_signature() {
  if (signed_ && session_ && !session_->signature_.empty()) {
    const std::string line = signature_line(session_->signature_);
    if (text_.starts_with(line)) text_.erase(0, line.size());
  }
  signed_ = false;
}

void Query::open() {
  add_signature();
  run(Mode::FetchAll);
}

void Query::open_blocks() {
  add_signature();
  run(Mode::Blocks);
}

bool Query::open_blocks_after(const ReadOn& read_on) {
  add_signature();
  run(Mode::BlocksAfterFirst, {}, read_on);
  if (active_) return true;
  close();
  return false;
}

void Query::execute() { execute(ResultFilter{}); }

void Query::execute(const ResultFilter& wanted) {
  add_signature();
  try {
    run(Mode::Statement, wanted);
  } catch (...) {
    remove_signature();
    throw;
  }
  remove_signature();
}

void Query::end_stream() noexcept {
  stream_.reset();
  if (session_ && session_->streaming_query_ == this) session_->streaming_query_ = nullptr;
}

void Query::clear_result() noexcept {
  end_stream();
  rows_.clear();
  columns_.clear();
  active_ = false;
  blocks_ = false;
  eof_ = true;
  current_ = 0;
}

void Query::close() noexcept {
  clear_result();
  remove_signature();
}

void Query::run(Mode mode, const ResultFilter& wanted, const ReadOn& read_on) {
  clear_result();
  if (!session_) throw odbc::DatabaseError("The query has no session", {});
  // One connection carries one result at a time: the streaming one must end first.
  if (session_->streaming_query_)
    throw odbc::DatabaseError("Another query of the session is still reading its rows", {});
  for (bool retried = false;; retried = true) {
    // A new connection's options go ahead of the text, in its batch; before a statement that
    // must start its batch, in a batch of their own.
    bool preparing = session_->options_pending_;
    const bool alone = preparing && must_start_batch(text_);
    const std::string& options = session_->preamble();
    const std::size_t preamble = preparing && !alone ? options.size() : 0;
    text_.insert(0, options, 0, preamble);
    try {
      if (alone) {
        session_->run_options_alone();
        preparing = false;
      }
      run_once(mode, wanted, read_on);
      text_.erase(0, preamble);
      session_->server_answered(true);
      return;
    } catch (const odbc::DatabaseError& e) {
      text_.erase(0, preamble);
      clear_result();
      const bool lost = e.kind() == odbc::ErrorKind::ConnectionLost;
      if (lost && !retried && !never_reexecute_) {
        try {
          session_->recover_lost_connection(e);
        } catch (const odbc::DatabaseError& reconnect) {
          if (preparing) throw session_->open_failed(reconnect);
          throw;
        }
        continue;
      }
      // A reply that did not come in time says nothing of the options; asking them again
      // would wait as long once more.
      if (e.kind() == odbc::ErrorKind::Timeout) throw;
      // Still preparing after a batch of the options alone: that batch failed.
      if (preparing && (lost || alone)) throw session_->open_failed(e);
      if (lost) throw;
      if (preparing) {
        if (auto failure = session_->options_failure()) throw session_->open_failed(*failure);
      }
      session_->server_answered(false);
      throw;
    } catch (...) {
      text_.erase(0, preamble);
      clear_result();
      throw;
    }
  }
}

void Query::run_once(Mode mode, const ResultFilter& wanted, const ReadOn& read_on) {
  const odbc::Connection& connection = session_->live_connection();
  auto statement = std::make_unique<odbc::Statement>(connection);
  const int timeout = timeout_seconds_ > 0 ? timeout_seconds_ : session_->time_limits().reply_seconds;
  if (timeout > 0) statement->set_timeout(timeout);
  const bool has_rows = wanted ? statement->execute_until(text_, wanted) : statement->execute(text_);
  if (!has_rows) {
    if (mode != Mode::Statement) throw odbc::DatabaseError("The query returned no result set", {});
    return;
  }
  columns_ = statement->columns();
  active_ = true;
  switch (mode) {
    case Mode::BlocksAfterFirst:
      fetch_rows(*statement, false);
      // Declined: the statement goes, and with it the rest of the batch (the driver cancels it).
      if (!read_on(*this)) {
        clear_result();
        return;
      }
      rows_.clear();
      if (!statement->next_result()) {
        // FreeTDS passes over an empty result set that ends the batch (under NOCOUNT its
        // DONE counts nothing); an error would have raised: the second result set is empty.
        columns_.clear();
        blocks_ = true;
        eof_ = true;
        return;
      }
      columns_ = statement->columns();
      start_blocks(std::move(statement), connection);
      return;
    case Mode::Blocks: start_blocks(std::move(statement), connection); return;
    case Mode::FetchAll:
    case Mode::Statement: fetch_rows(*statement, true); return;
  }
}

void Query::fetch_rows(odbc::Statement& statement, bool finish_batch) {
  std::vector<odbc::FieldValue> row;
  while (finish_batch ? statement.fetch(row) : statement.fetch_in_result(row)) rows_.push_back(std::move(row));
  current_ = 0;
  eof_ = rows_.empty();
}

void Query::start_blocks(std::unique_ptr<odbc::Statement> statement, const odbc::Connection& connection) {
  blocks_ = true;
  statement->start_blocks(kBlockBytes, connection.data_forms());
  eof_ = statement->fetch_block() == 0;
  if (!eof_) {
    stream_ = std::move(statement);
    session_->streaming_query_ = this;
  }
}

bool Query::eof() const { return eof_; }

void Query::next() {
  if (eof_) return;
  ++current_;
  eof_ = current_ >= rows_.size();
}

const odbc::RowBlock& Query::block() const {
  static const odbc::RowBlock none;
  return stream_ ? stream_->block() : none;
}

bool Query::next_block() {
  if (eof_ || !stream_) return false;
  // A failure ends the result: no block is read twice or skipped silently.
  try {
    eof_ = stream_->fetch_block() == 0;
  } catch (...) {
    eof_ = true;
    end_stream();
    throw;
  }
  if (eof_) end_stream();
  return !eof_;
}

odbc::Field Query::field(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= columns_.size()) {
    throw std::out_of_range("Field index " + std::to_string(index) + " out of range");
  }
  if (eof_ || blocks_) throw std::out_of_range("No current row");
  return odbc::Field(columns_[static_cast<std::size_t>(index)], rows_[current_][static_cast<std::size_t>(index)]);
}

}  // namespace db
