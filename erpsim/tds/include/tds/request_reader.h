// The requests a logged-in client sends, read from their messages: a SQL batch's text, the
// calls of an RPC request, a Transaction Manager request. Each throws ProtocolError for a
// message TDS does not allow, and SqlError 156 for a request erpsim does not serve.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/engine.h"

namespace erpsim::tds {

std::string read_sql_batch(std::span<const std::uint8_t> data, std::uint32_t tds_version);

// One call, or several separated as TDS allows (batched RPCs).
std::vector<RpcCall> read_rpc_request(std::span<const std::uint8_t> data, std::uint32_t tds_version);

TransactionRequest read_transaction_request(std::span<const std::uint8_t> data, std::uint32_t tds_version);

}  // namespace erpsim::tds
