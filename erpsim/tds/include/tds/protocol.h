// Numbers of SQL Server's wire protocol (TDS 7.1 to 7.4) that erpsim uses.
#pragma once

#include <cstdint>

namespace erpsim::tds {

// Packet header: type, status, length (big-endian, header included), SPID, packet id, window.
inline constexpr std::size_t kHeaderSize = 8;
inline constexpr std::uint8_t kStatusEom = 0x01;
// From the client: the message is dropped (sent with the last packet of a message cut short).
inline constexpr std::uint8_t kStatusIgnore = 0x02;
// From the client, in a request's first packet: back to the log-in state first, with or
// without (SKIPTRAN) the open transaction.
inline constexpr std::uint8_t kStatusResetConnection = 0x08;
inline constexpr std::uint8_t kStatusResetConnectionSkipTran = 0x10;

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
  kTokenReturnValue = 0xAC,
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
  kEnvBeginTransaction = 8,  // TDS 7.2 and later, as the three below
  kEnvCommitTransaction = 9,
  kEnvRollbackTransaction = 10,
  kEnvResetConnectionAck = 18,
};

// The system procedures an RPC request may name by number (ProcIDSwitch).
inline constexpr std::uint16_t kProcIdSwitch = 0xFFFF;
inline constexpr const char* kProcNamesById[] = {
    nullptr,           "sp_cursor",       "sp_cursoropen",      "sp_cursorprepare", "sp_cursorexecute",
    "sp_cursorprepexec", "sp_cursorunprepare", "sp_cursorfetch", "sp_cursoroption",  "sp_cursorclose",
    "sp_executesql",   "sp_prepare",      "sp_execute",         "sp_prepexec",      "sp_prepexecrpc",
    "sp_unprepare"};

// An RPC parameter's status flags.
inline constexpr std::uint8_t kParamByReference = 0x01;
inline constexpr std::uint8_t kParamDefault = 0x02;
inline constexpr std::uint8_t kParamEncrypted = 0x08;

// Transaction Manager request types.
enum TransactionManagerRequest : std::uint16_t {
  kTmBeginTransaction = 5,
  kTmCommitTransaction = 7,
  kTmRollbackTransaction = 8,
  kTmSaveTransaction = 9,
};

// Data types (TYPE_INFO). SQL Server sends a NOT NULL column of int, bit, float, money or
// datetime in the fixed-length form, any other in the nullable (N) form.
enum WireType : std::uint8_t {
  kNull = 0x1F,
  kImage = 0x22,
  kText = 0x23,
  kGuid = 0x24,
  kVarBinary = 0x25,  // the short forms before TDS 7: clients may still send them
  kIntN = 0x26,
  kVarChar = 0x27,
  kDateN = 0x28,
  kTimeN = 0x29,
  kDateTime2N = 0x2A,
  kDateTimeOffsetN = 0x2B,
  kBinary = 0x2D,
  kChar = 0x2F,
  kInt1 = 0x30,
  kBit = 0x32,
  kInt2 = 0x34,
  kDecimal = 0x37,
  kInt4 = 0x38,
  kDateTime4 = 0x3A,
  kFloat4 = 0x3B,
  kMoney = 0x3C,
  kDateTime = 0x3D,
  kFloat8 = 0x3E,
  kNumeric = 0x3F,
  kSqlVariant = 0x62,
  kNText = 0x63,
  kBitN = 0x68,
  kDecimalN = 0x6A,
  kNumericN = 0x6C,
  kFloatN = 0x6D,
  kMoneyN = 0x6E,
  kDateTimeN = 0x6F,
  kMoney4 = 0x7A,
  kInt8 = 0x7F,
  kBigVarBinary = 0xA5,
  kBigVarChar = 0xA7,
  kBigBinary = 0xAD,
  kBigChar = 0xAF,
  kNVarChar = 0xE7,
  kNChar = 0xEF,
  kUdt = 0xF0,
  kXml = 0xF1,
  kTableValued = 0xF3,
};

// The database's collation: Czech_CI_AS (LCID 0x0405, ignore case/kana/width, Windows
// sort), whose code page 1250 holds Czech text.
inline constexpr std::uint8_t kCollation[5] = {0x05, 0x04, 0xD0, 0x00, 0x00};

}  // namespace erpsim::tds
