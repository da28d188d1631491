// Reading a client's message field by field, little-endian as TDS writes them. Every read
// checks the message's end: a field that runs past it is a ProtocolError, never a read
// beyond the buffer.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "tds/packet_stream.h"
#include "tds/text_codec.h"

namespace erpsim::tds {

class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}

  bool at_end() const { return at_ == data_.size(); }
  std::uint8_t peek() const {
    need(1);
    return data_[at_];
  }
  std::uint8_t u8() { return static_cast<std::uint8_t>(le(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(le(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(le(4)); }
  std::uint64_t u64() { return le(8); }
  std::uint64_t le(int bytes) {
    need(static_cast<std::size_t>(bytes));
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) v |= static_cast<std::uint64_t>(data_[at_ + static_cast<std::size_t>(i)]) << (8 * i);
    at_ += static_cast<std::size_t>(bytes);
    return v;
  }
  std::span<const std::uint8_t> bytes(std::size_t n) {
    need(n);
    auto out = data_.subspan(at_, n);
    at_ += n;
    return out;
  }
  // UTF-16LE text of `units` code units, as UTF-8.
  std::string utf16(std::size_t units) { return utf16le_to_utf8(bytes(2 * units)); }
  std::string b_varchar() { return utf16(u8()); }    // length in characters, one byte
  std::string us_varchar() { return utf16(u16()); }  // length in characters, two bytes

 private:
  void need(std::size_t n) const {
    if (n > data_.size() - at_) throw ProtocolError("a field runs past the end of the message");
  }
  std::span<const std::uint8_t> data_;
  std::size_t at_ = 0;
};

}  // namespace erpsim::tds
