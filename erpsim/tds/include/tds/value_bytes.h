// How the value encoders write bytes into a row: little-endian numbers, a fixed-size value
// behind its length byte, text and binary data behind their length prefix. Inline: they lie on
// every value's path.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "tds/value_encoders.h"

namespace erpsim::tds {

// `bytes` of `v`, least significant first.
inline void store_le(std::uint8_t* d, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) d[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// `v` with its least significant byte first in memory, on a machine of either order.
inline std::uint64_t little_endian(std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) {
    std::uint64_t swapped = 0;
    for (int i = 0; i < 8; ++i) swapped |= ((v >> (8 * i)) & 0xFF) << (56 - 8 * i);
    return swapped;
  }
  return v;
}

// Eight bytes of `v`, least significant first; a caller keeps the ones it needs (room for all
// eight is asked for: one store instead of a loop).
inline void store8(std::uint8_t* d, std::uint64_t v) {
  v = little_endian(v);
  std::memcpy(d, &v, 8);
}

// The length byte of a nullable form (none in a fixed one), then `bytes` of `v`.
inline void put_sized(RowBytes& out, const WireColumn& c, std::uint64_t v, int bytes) {
  std::uint8_t* d = out.room(9);
  std::size_t at = 0;
  if (!c.fixed) d[at++] = c.size;
  store8(d + at, v);
  out.take(at + static_cast<std::size_t>(bytes));
}

// Text and binary data go behind a length: eight bytes and a chunk's four for the (max) types
// in chunks, a text pointer and timestamp and four for the legacy ones, else two.
inline std::size_t length_prefix(const WireColumn& c) { return c.plp ? 12 : c.legacy_blob ? 29 : 2; }

// The room a value of `length` bytes of data takes: its length prefix, the data, and a
// chunked value's terminator.
inline std::size_t data_room(const WireColumn& c, std::size_t length) { return length_prefix(c) + length + 4; }

// Writes the length prefix at `at` for `length` bytes of data behind it (and a chunked value's
// terminator after them), and keeps it all; `at` has data_room() for it.
inline void finish_data(RowBytes& out, const WireColumn& c, std::uint8_t* at, std::size_t length) {
  if (c.plp) {
    // An empty value has no chunk: its total length (0) is followed by the terminator at once.
    const int chunk = length > 0 ? 4 : 0;
    store_le(at, length, 8);
    store_le(at + 8, length, chunk);
    store_le(at + 8 + chunk + length, 0, 4);
    out.take(12 + static_cast<std::size_t>(chunk) + length);
  } else if (c.legacy_blob) {
    at[0] = 16;
    std::memset(at + 1, 0, 16 + 8);  // text pointer, timestamp
    store_le(at + 25, length, 4);
    out.take(29 + length);
  } else {
    at[0] = static_cast<std::uint8_t>(length);
    at[1] = static_cast<std::uint8_t>(length >> 8);
    out.take(2 + length);
  }
}

}  // namespace erpsim::tds
