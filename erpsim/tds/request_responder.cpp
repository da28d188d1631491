// The response to one request: result sets, messages, DONE tokens, OUTPUT parameters and
// transaction changes, and the client's ATTENTION noticed while rows stream out.

#include "tds/request_responder.h"

namespace erpsim::tds {

namespace {

// ATTENTION is looked for once per this many rows: often enough to stop a long result
// quickly, rarely enough to keep system calls off the per-row path.
constexpr unsigned kPollEvery = 512;

// CurCmd of a DONE token: SQL Server's numbers of the statements.
std::uint16_t command(StatementKind kind) {
  switch (kind) {
    case StatementKind::Select: return 0xC1;
    case StatementKind::Insert: return 0xC3;
    case StatementKind::Delete: return 0xC4;
    case StatementKind::Update: return 0xC5;
    case StatementKind::Other: break;
  }
  return 0;
}

}  // namespace

RequestResponder::RequestResponder(PacketWriter& out, PacketReader& in, std::uint32_t tds_version,
                                   std::string server_name, Kind kind)
    : out_(out),
      in_(in),
      tokens_(out, tds_version),
      rows_(tds_version),
      server_name_(std::move(server_name)),
      kind_(kind) {
  out_.begin_message(kTabularResult);
}

template <class F>
void RequestResponder::guarded(F&& write, bool after_attention) {
  if (lost_ || unsendable_ || (attention_ && !after_attention)) return;
  try {
    write();
  } catch (const ConnectionClosed&) {
    lost_ = true;
  }
}

void RequestResponder::check_attention() const {
  if (!attention_ && in_.attention_arrived()) attention_ = true;
}

bool RequestResponder::cancelled() const {
  if (++polls_ % kPollEvery == 0) check_attention();
  return lost_ || attention_ || unsendable_.has_value();
}

bool RequestResponder::cancelled_now() const {
  check_attention();
  return cancelled();
}

void RequestResponder::release_pending(bool more) {
  if (!pending_) return;
  Done d = *pending_;
  pending_.reset();
  tokens_.done(d.token, static_cast<std::uint16_t>(d.status | (more ? kDoneMore : 0)), d.cur_cmd, d.count);
}

void RequestResponder::begin_rows(const std::vector<ColumnInfo>& columns) {
  guarded([&] {
    release_pending(true);
    rows_.begin(out_, columns);
    in_rows_ = true;
  });
}

void RequestResponder::row(std::span<const ValueView> values) {
  guarded([&] {
    if (!in_rows_) {
      unsendable_ = "a row arrived outside a result set";
      return;
    }
    if (auto problem = rows_.row(out_, values)) unsendable_ = std::move(problem);
  });
  if (++polls_ % kPollEvery == 0) check_attention();
}

void RequestResponder::statement_done(std::optional<std::int64_t> row_count, bool in_proc, StatementKind kind) {
  guarded([&] {
    release_pending(true);
    std::uint16_t status = (row_count ? kDoneCount : 0) | (error_since_done_ ? kDoneError : 0);
    pending_ = Done{in_proc ? kTokenDoneInProc : kTokenDone, status, command(kind),
                    row_count ? static_cast<std::uint64_t>(*row_count) : 0};
    error_since_done_ = in_rows_ = false;
  });
  check_attention();
}

void RequestResponder::return_value(const ReturnValue& value) { return_values_.push_back(value); }

// RETURNSTATUS, the OUTPUT parameters, DONEPROC: in this order, as SQL Server ends a call.
void RequestResponder::procedure_done(int return_status) {
  guarded([&] {
    release_pending(true);
    tokens_.return_status(return_status);
    write_return_values();
    pending_ = Done{kTokenDoneProc, static_cast<std::uint16_t>(error_since_done_ ? kDoneError : 0), 0, 0};
    error_since_done_ = in_rows_ = false;
  });
  return_values_.clear();
}

void RequestResponder::write_return_values() {
  for (const ReturnValue& v : return_values_) {
    if (auto problem = rows_.return_value(out_, v)) {
      unsendable_ = std::move(problem);
      return;
    }
  }
}

void RequestResponder::transaction_changed(TransactionEvent event, std::uint64_t descriptor) {
  if (!tokens_.tds72_plus()) return;  // older clients know no transaction descriptors
  guarded([&] {
    release_pending(true);
    const std::uint8_t type = event == TransactionEvent::Began       ? kEnvBeginTransaction
                              : event == TransactionEvent::Committed ? kEnvCommitTransaction
                                                                     : kEnvRollbackTransaction;
    tokens_.env_change_transaction(type, descriptor, event == TransactionEvent::Began);
  }, true);  // a transaction that a cancel rolls back ends in the reply all the same
}

void RequestResponder::connection_reset() {
  if (!tokens_.tds72_plus()) return;
  guarded([&] { tokens_.env_change_reset(); });
}

void RequestResponder::message(const ServerMessage& msg) {
  guarded([&] {
    release_pending(true);
    tokens_.message(msg, server_name_);
    if (msg.severity > 10) error_since_done_ = true;
  });
}

void RequestResponder::finish(bool request_ok) {
  if (lost_) return;
  try {
    finish_response(request_ok);
    if (attention_) acknowledge_attention();
  } catch (const ConnectionClosed&) {
    lost_ = true;
  }
}

void RequestResponder::finish_response(bool request_ok) {
  const std::uint8_t final_token = kind_ == Kind::Rpc ? kTokenDoneProc : kTokenDone;
  if (attention_) {
    // Cut short: the last DONE says nothing more follows in this message.
    if (!pending_) pending_ = Done{final_token, kDoneFinal, 0, 0};
  } else {
    if (unsendable_) {
      release_pending(true);
      tokens_.message(ServerMessage{50000, 1, 16, "erpsim cannot send this result: " + *unsendable_, "", 1},
                      server_name_);
      error_since_done_ = true;
    }
    if (error_since_done_ || (!request_ok && !pending_)) {
      release_pending(true);
      pending_ = Done{final_token, kDoneError, 0, 0};
    }
    if (!pending_) pending_ = Done{final_token, kDoneFinal, 0, 0};
  }
  release_pending(false);
  out_.end_message();
}

void RequestResponder::acknowledge_attention() {
  out_.begin_message(kTabularResult);
  tokens_.done(kTokenDone, kDoneAttn, 0, 0);
  out_.end_message();
}

}  // namespace erpsim::tds
