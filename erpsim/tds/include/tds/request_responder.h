// The ResultSink of one request (a SQL batch, an RPC request, a Transaction Manager request):
// turns what the engine reports into the token stream of the response, holding back each
// DONE until it is known whether more follows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tds/packet_stream.h"
#include "tds/row_encoder.h"
#include "tds/tokens.h"

namespace erpsim::tds {

class RequestResponder final : public ResultSink {
 public:
  // What ends a response: DONE after a batch or a transaction request, DONEPROC after an RPC.
  enum class Kind { Batch, Rpc };

  // Starts the response message on `out`; `in` is watched for ATTENTION.
  RequestResponder(PacketWriter& out, PacketReader& in, std::uint32_t tds_version, std::string server_name,
                   Kind kind = Kind::Batch);

  void begin_rows(const std::vector<ColumnInfo>& columns) override;
  void row(std::span<const ValueView> values) override;
  void statement_done(std::optional<std::int64_t> row_count, bool in_proc, StatementKind kind) override;
  void procedure_done(int return_status) override;
  void return_value(const ReturnValue& value) override;
  void transaction_changed(TransactionEvent event, std::uint64_t descriptor) override;
  void message(const ServerMessage& msg) override;
  bool cancelled() const override;
  bool cancelled_now() const override;

  // The session went back to its log-in state before the request (RESETCONNECTION).
  void connection_reset();

  // Ends the response with the final DONE and sends it. After a cancel (ATTENTION) the response
  // ends where it was cut short and a message of its own acknowledges the ATTENTION, as
  // clients wait for it. Does nothing once the connection is lost.
  void finish(bool request_ok);
  // The client went away while the request ran; nothing more can be sent.
  bool connection_lost() const { return lost_; }
  bool attention_seen() const { return attention_; }

 private:
  struct Done {
    std::uint8_t token;
    std::uint16_t status;
    std::uint16_t cur_cmd;
    std::uint64_t count;
  };
  void release_pending(bool more);
  void write_return_values();
  void finish_response(bool request_ok);
  void acknowledge_attention();
  void check_attention() const;
  // Runs `write` unless the connection is lost, a value could not be sent or (unless
  // `after_attention`) the client cancelled.
  template <class F>
  void guarded(F&& write, bool after_attention = false);

  PacketWriter& out_;
  PacketReader& in_;
  TokenWriter tokens_;
  RowEncoder rows_;
  std::string server_name_;
  Kind kind_;
  std::optional<Done> pending_;
  std::vector<ReturnValue> return_values_;  // sent with the next procedure_done()
  bool error_since_done_ = false;
  bool in_rows_ = false;
  std::optional<std::string> unsendable_;  // a value that could not be encoded stopped the request
  mutable bool attention_ = false;
  mutable unsigned polls_ = 0;
  bool lost_ = false;
};

}  // namespace erpsim::tds
