// Writers of the response tokens other than result-set data. Each puts one whole token
// into the message under construction; the TDS version decides the widths that changed
// between 7.1 and 7.2.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine.h"
#include "tds/packet_stream.h"

namespace erpsim::tds {

class TokenWriter {
 public:
  TokenWriter(PacketWriter& out, std::uint32_t tds_version) : out_(out), version_(tds_version) {}
  void set_version(std::uint32_t tds_version) { version_ = tds_version; }
  bool tds72_plus() const { return tds::tds72_plus(version_); }

  void env_change(std::uint8_t type, std::string_view new_value, std::string_view old_value);
  void env_collation();
  // A transaction began (the descriptor is the new value) or ended (it is the old value).
  void env_change_transaction(std::uint8_t type, std::uint64_t descriptor, bool began);
  void env_change_reset();
  // ERROR for severity 11 and above, INFO below.
  void message(const ServerMessage& msg, std::string_view server_name);
  void login_ack(std::string_view program_name);
  void done(std::uint8_t token, std::uint16_t status, std::uint16_t cur_cmd, std::uint64_t row_count);
  void return_status(std::int32_t status);

  // B_VARCHAR / US_VARCHAR: a length in UTF-16 units, then the text in UTF-16LE. Longer
  // text than the length field holds is cut.
  void b_varchar(std::string_view utf8);
  void us_varchar(std::string_view utf8);
  static std::size_t b_varchar_size(std::string_view utf8);
  static std::size_t us_varchar_size(std::string_view utf8);

 private:
  void varchar(std::string_view utf8, std::size_t max_units, int length_bytes);
  PacketWriter& out_;
  std::uint32_t version_;
};

}  // namespace erpsim::tds
