// Puts result sets on the wire: COLMETADATA for the engine's column descriptions and ROW
// tokens for its values; and the OUTPUT parameters of a procedure call (RETURNVALUE), which
// carry a type and a value the same way.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "tds/packet_stream.h"
#include "tds/value_encoders.h"

namespace erpsim::tds {

class RowEncoder {
 public:
  explicit RowEncoder(std::uint32_t tds_version) : version_(tds_version) {}

  // Starts a result set and writes its COLMETADATA token.
  void begin(PacketWriter& out, const std::vector<ColumnInfo>& columns);

  // Writes one ROW token. When a value does not fit its column (wrong kind, out of range,
  // longer than declared) nothing is written and the reason is returned.
  std::optional<std::string> row(PacketWriter& out, std::span<const ValueView> values);

  // Writes one RETURNVALUE token; nothing when the value does not fit its type (the reason
  // is returned).
  std::optional<std::string> return_value(PacketWriter& out, const ReturnValue& value) const;

 private:
  // The wire form of a column of the engine's type, for this client's protocol version.
  WireColumn wire_column(const ColumnInfo& info) const;
  void wire_date_time(WireColumn& col) const;
  void wire_text(WireColumn& col) const;  // char, varchar, nchar, nvarchar, varbinary
  void write_type_info(PacketWriter& out, const WireColumn& col) const;
  void write_column_flags(PacketWriter& out, const WireColumn& col) const;

  std::uint32_t version_;
  std::vector<WireColumn> columns_;
  RowBytes row_;
};

}  // namespace erpsim::tds
