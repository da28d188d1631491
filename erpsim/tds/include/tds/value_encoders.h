// The values of a result set's columns, checked and encoded: the wire form a column is given
// once per result set picks the encoder that each of its values goes through.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/engine.h"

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
  Unfit (*encode)(const WireColumn& column, const ValueView& value, RowBytes& out) = nullptr;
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

// The encoders of the column forms (a value that is not NULL); encode_null for NULL.
Unfit encode_null(const WireColumn& c, RowBytes& out);
Unfit encode_integer(const WireColumn& c, const ValueView& v, RowBytes& out);        // tinyint to bigint
Unfit encode_bit(const WireColumn& c, const ValueView& v, RowBytes& out);
Unfit encode_real(const WireColumn& c, const ValueView& v, RowBytes& out);           // real, float
Unfit encode_exact(const WireColumn& c, const ValueView& v, RowBytes& out);          // decimal, money
Unfit encode_date_time(const WireColumn& c, const ValueView& v, RowBytes& out);      // the date and time types
Unfit encode_varying_text(const WireColumn& c, const ValueView& v, RowBytes& out);   // (n)varchar(n)
Unfit encode_text(const WireColumn& c, const ValueView& v, RowBytes& out);           // any text form
Unfit encode_binary(const WireColumn& c, const ValueView& v, RowBytes& out);         // varbinary
Unfit encode_guid(const WireColumn& c, const ValueView& v, RowBytes& out);           // uniqueidentifier

// Checks `v` against its column and appends its encoding to `out`; why not when it does not
// fit, and then what was appended must be thrown away.
inline Unfit encode(const WireColumn& c, const ValueView& v, RowBytes& out) {
  if (std::holds_alternative<std::monostate>(v)) return encode_null(c, out);
  return c.encode(c, v, out);
}

// Why `v` does not fit its column, for the client.
std::string describe(Unfit why, const WireColumn& c, const ValueView& v);

// 10^n, for n from 0 to 38.
__int128 pow10(int n);

}  // namespace erpsim::tds
