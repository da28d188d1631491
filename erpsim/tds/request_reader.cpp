// SQL batches, RPC requests and Transaction Manager requests as clients write them.

#include "tds/request_reader.h"

#include "tds/byte_reader.h"
#include "tds/parameter_reader.h"
#include "tds/protocol.h"
#include "tds/text_codec.h"

namespace erpsim::tds {

namespace {

// Ends the parameters of one call in a batch of RPCs (0xFF from TDS 7.2 on, 0x80 before;
// 0xFE asks not to run the next one, which erpsim does not take).
constexpr std::uint8_t kBatchSeparator = 0xFF;
constexpr std::uint8_t kBatchSeparator71 = 0x80;
constexpr std::uint8_t kNoExecSeparator = 0xFE;

// From TDS 7.2 on a request starts with ALL_HEADERS (the transaction descriptor, the
// outstanding requests): its total length first. erpsim knows the session's transaction
// itself, so the descriptor is not needed.
std::span<const std::uint8_t> skip_all_headers(std::span<const std::uint8_t> data, std::uint32_t tds_version) {
  if (!tds72_plus(tds_version)) return data;
  ByteReader in(data);
  const std::size_t total = in.u32();
  if (total < 4 || total > data.size()) throw ProtocolError("ALL_HEADERS longer than the request");
  return data.subspan(total);
}

std::string procedure_name(ByteReader& in) {
  const std::uint16_t length = in.u16();
  if (length != kProcIdSwitch) return in.utf16(length);
  const std::uint16_t id = in.u16();
  if (id == 0 || id >= std::size(kProcNamesById)) throw ProtocolError("unknown procedure id " + std::to_string(id));
  return kProcNamesById[id];
}

RpcParameter read_parameter(ByteReader& in) {
  RpcParameter p;
  p.name = in.b_varchar();
  const std::uint8_t status = in.u8();
  if (status & kParamEncrypted) throw unsupported_error("encrypted parameters (Always Encrypted)", 1);
  p.output = (status & kParamByReference) != 0;
  p.default_value = (status & kParamDefault) != 0;
  const ParameterFormat format = read_type_info(in);
  p.type = format.info;
  p.value = read_value(in, format);
  return p;
}

RpcCall read_call(ByteReader& in) {
  RpcCall call;
  call.procedure = procedure_name(in);
  in.u16();  // option flags: recompiling and metadata options change nothing here
  // A parameter starts with its name's length (at most 128); a separator has the high bit.
  while (!in.at_end() && in.peek() < kBatchSeparator71) call.parameters.push_back(read_parameter(in));
  return call;
}

// A transaction's name: UTF-16 with its length in bytes.
std::string transaction_name(ByteReader& in) {
  const std::size_t bytes = in.u8();
  if (bytes % 2 != 0) throw ProtocolError("a transaction name of an odd number of bytes");
  return in.utf16(bytes / 2);
}

}  // namespace

std::string read_sql_batch(std::span<const std::uint8_t> data, std::uint32_t tds_version) {
  return utf16le_to_utf8(skip_all_headers(data, tds_version));
}

std::vector<RpcCall> read_rpc_request(std::span<const std::uint8_t> data, std::uint32_t tds_version) {
  ByteReader in(skip_all_headers(data, tds_version));
  std::vector<RpcCall> calls;
  for (;;) {
    calls.push_back(read_call(in));
    if (in.at_end()) return calls;
    const std::uint8_t separator = in.u8();
    if (separator == kNoExecSeparator) throw unsupported_error("the NoExec flag of batched RPCs", 1);
    if (separator != kBatchSeparator && separator != kBatchSeparator71)
      throw ProtocolError("unexpected byte " + std::to_string(separator) + " after an RPC's parameters");
    if (in.at_end()) return calls;
  }
}

TransactionRequest read_transaction_request(std::span<const std::uint8_t> data, std::uint32_t tds_version) {
  ByteReader in(skip_all_headers(data, tds_version));
  TransactionRequest r;
  const std::uint16_t type = in.u16();
  switch (type) {
    case kTmBeginTransaction:
      in.u8();  // the isolation level
      r.kind = TransactionRequest::Kind::Begin;
      r.name = transaction_name(in);
      return r;
    case kTmSaveTransaction:
      r.kind = TransactionRequest::Kind::Save;
      r.name = transaction_name(in);
      return r;
    case kTmCommitTransaction:
    case kTmRollbackTransaction:
      r.kind = type == kTmCommitTransaction ? TransactionRequest::Kind::Commit : TransactionRequest::Kind::Rollback;
      r.name = transaction_name(in);
      r.then_begin = !in.at_end() && (in.u8() & 0x01) != 0;
      if (r.then_begin) {
        in.u8();  // the new transaction's isolation level
        r.new_name = in.at_end() ? "" : transaction_name(in);
      }
      return r;
    default:
      throw unsupported_error("Transaction Manager request " + std::to_string(type) + " (distributed transactions)", 1);
  }
}

}  // namespace erpsim::tds
