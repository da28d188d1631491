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

namespace erpsim::tds {

// The bytes of one row (or output parameter) while it is encoded: a value that does not fit
// leaves nothing on the wire. Its room grows to the largest row and is kept for the next.
class RowBytes {
 public:
  RowBytes() = default;
  RowBytes(const RowBytes&) = delete;
  RowBytes& operator=(const RowBytes&) = delete;

  void clear() { at_ = bytes_.data(); }
  // Room for `n` more bytes at the end; take(k) keeps the first k written there.
  std::uint8_t* room(std::size_t n) {
    if (static_cast<std::size_t>(limit_ - at_) < n) grow(n);
    return at_;
  }
  void take(std::size_t k) { at_ += k; }
  void u8(std::uint8_t v) {
    *room(1) = v;
    take(1);
  }
  const std::uint8_t* data() const { return bytes_.data(); }
  std::size_t size() const { return static_cast<std::size_t>(at_ - bytes_.data()); }

 private:
  // Out of line: room() is on every value's path, growing on few.
  void grow(std::size_t n);

  std::vector<std::uint8_t> bytes_;
  std::uint8_t* at_ = nullptr;
  std::uint8_t* limit_ = nullptr;
};

// Why a value does not fit its column (Fits when it does).
enum class Unfit : std::uint8_t { Fits, Null, Kind, Value, Range, Length };

// The wire form of one column, decided once per result set: how its values are checked and
// encoded.
struct WireColumn {
  ColumnInfo info;
  // Checks a value that is not NULL and appends its encoding; what was appended is thrown
  // away when it does not fit.
  Unfit (*encode)(const WireColumn& column, const Value& value, RowBytes& out) = nullptr;
  std::uint8_t wire = 0;        // the nullable form; NOT NULL columns of some types use a fixed one
  bool fixed = false;           // sent in the fixed-length form (no length byte, never NULL)
  std::uint32_t max_bytes = 0;  // declared length on the wire; 0 for fixed-size types
  std::uint8_t size = 0;        // data size of fixed-size and numeric types
  bool plp = false;             // (max) types sent in chunks (7.2+)
  bool legacy_blob = false;     // (max) types as text/ntext/image (7.1)
  bool as_text = false;         // date/time types as nvarchar before 7.3
  bool wide = false;            // text in UTF-16 (nchar, nvarchar, and dates as text); else code page 1250
  bool length_prefix_16 = false;  // NULL and data lengths in two bytes (char, varchar, binary types)
  std::size_t pad_to = 0;       // char/nchar: characters to pad to
  std::int64_t low = 0, high = 0;  // integers: the type's range
  __int128 bound = 0;           // decimal and money: scaled values lie strictly inside ±bound
};

class RowEncoder {
 public:
  explicit RowEncoder(std::uint32_t tds_version) : version_(tds_version) {}

  // Starts a result set and writes its COLMETADATA token.
  void begin(PacketWriter& out, const std::vector<ColumnInfo>& columns);

  // Writes one ROW token. When a value does not fit its column (wrong kind, out of range,
  // longer than declared) nothing is written and the reason is returned.
  std::optional<std::string> row(PacketWriter& out, std::span<const Value> values);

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
