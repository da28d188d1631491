// The parameters of an RPC request: each one's TYPE_INFO read into the engine's column type,
// its value (TYPE_VARBYTE) into the engine's value for that type.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/engine.h"
#include "tds/byte_reader.h"

namespace erpsim::tds {

// How a parameter's value is laid out on the wire.
struct ParameterFormat {
  std::uint8_t wire = 0;
  ColumnInfo info;
  enum class Length { Fixed, Byte, Short, Long, Chunked };
  Length length = Length::Fixed;
  std::size_t fixed_size = 0;  // Length::Fixed: the value's bytes
};

// Reads a TYPE_INFO. Throws ProtocolError for what TDS does not define, and SqlError 156
// ("erpsim does not support ...") for a type erpsim has no column type for (xml, sql_variant,
// a user-defined or table type, datetimeoffset).
ParameterFormat read_type_info(ByteReader& in);

// Reads a value of that format: integers and bit as int64, real and float as double, decimal
// and money as exact text, dates and times as "YYYY-MM-DD hh:mm:ss.fffffff" (or the date or
// time alone), text as UTF-8 (varchar in code page 1250), binary as bytes, a GUID as its text.
Value read_value(ByteReader& in, const ParameterFormat& format);

}  // namespace erpsim::tds
