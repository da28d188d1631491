// Numbers of SQL Server's wire protocol (TDS 7.1 to 7.4) that erpsim uses.
#pragma once

#include <cstdint>

namespace erpsim::tds {

// Packet header: type, status, length (big-endian, header included), SPID, packet id, window.
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::uint8_t kStatusEom = 0x01;

enum PacketType : std::uint8_t {
  kSqlBatch = 0x01,
  kRpc = 0x03,
  kTabularResult = 0x04,
  kAttention = 0x06,
  kBulkLoad = 0x07,
  kTransactionManager = 0x0E,
  kLogin7 = 0x10,
  kSspi = 0x11,
  kPrelogin = 0x12,
};

// TDS versions as LOGIN7 sends them (little-endian DWORD) and LOGINACK returns them (big-endian).
// Clients send revisions too (7.1 as 0x71000000 or 0x71000001, 7.3 as 7.3A or 7.3B), so
// features are decided by the first byte alone.
inline constexpr std::uint32_t kTds74 = 0x74000004;
inline bool tds71_plus(std::uint32_t v) { return (v >> 24) >= 0x71; }
inline bool tds72_plus(std::uint32_t v) { return (v >> 24) >= 0x72; }
inline bool tds73_plus(std::uint32_t v) { return (v >> 24) >= 0x73; }

enum PreloginOption : std::uint8_t {
  kPreloginVersion = 0x00,
  kPreloginEncryption = 0x01,
  kPreloginInstance = 0x02,
  kPreloginThreadId = 0x03,
  kPreloginMars = 0x04,
  kPreloginTerminator = 0xFF,
};

enum Encryption : std::uint8_t { kEncryptOff = 0x00, kEncryptOn = 0x01, kEncryptNotSup = 0x02, kEncryptReq = 0x03 };

enum Token : std::uint8_t {
  kTokenReturnStatus = 0x79,
  kTokenColMetadata = 0x81,
  kTokenError = 0xAA,
  kTokenInfo = 0xAB,
  kTokenLoginAck = 0xAD,
  kTokenRow = 0xD1,
  kTokenEnvChange = 0xE3,
  kTokenDone = 0xFD,
  kTokenDoneProc = 0xFE,
  kTokenDoneInProc = 0xFF,
};

enum DoneStatus : std::uint16_t {
  kDoneFinal = 0x0000,
  kDoneMore = 0x0001,
  kDoneError = 0x0002,
  kDoneCount = 0x0010,
  kDoneAttn = 0x0020,
};

enum EnvChange : std::uint8_t {
  kEnvDatabase = 1,
  kEnvLanguage = 2,
  kEnvPacketSize = 4,
  kEnvCollation = 7,
};

// Data types (TYPE_INFO).
enum WireType : std::uint8_t {
  kImage = 0x22,
  kText = 0x23,
  kGuid = 0x24,
  kIntN = 0x26,
  kDateN = 0x28,
  kTimeN = 0x29,
  kDateTime2N = 0x2A,
  kNText = 0x63,
  kBitN = 0x68,
  kDecimalN = 0x6A,
  kNumericN = 0x6C,
  kFloatN = 0x6D,
  kMoneyN = 0x6E,
  kDateTimeN = 0x6F,
  kBigVarBinary = 0xA5,
  kBigVarChar = 0xA7,
  kBigChar = 0xAF,
  kNVarChar = 0xE7,
  kNChar = 0xEF,
};

// The database's collation: Czech_CI_AS (LCID 0x0405, ignore case/kana/width, Windows
// sort), whose code page 1250 holds Czech text.
inline constexpr std::uint8_t kCollation[5] = {0x05, 0x04, 0xD0, 0x00, 0x00};

}  // namespace erpsim::tds
