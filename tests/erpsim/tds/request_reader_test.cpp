// RPC and Transaction Manager requests read from their bytes: every parameter form clients
// send, batched calls, and what is refused (a request erpsim does not serve) or dropped (one
// that breaks the protocol).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/engine.h"
#include "erpsim/engine_recorder.h"
#include "tds/packet_stream.h"
#include "tds/request_reader.h"

namespace erpsim::tds {
namespace {

// Builds a request's bytes.
struct Bytes {
  std::vector<std::uint8_t> b;
  Bytes& u8(std::uint64_t v) { return le(v, 1); }
  Bytes& u16(std::uint64_t v) { return le(v, 2); }
  Bytes& u32(std::uint64_t v) { return le(v, 4); }
  Bytes& u64(std::uint64_t v) { return le(v, 8); }
  Bytes& le(std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    return *this;
  }
  Bytes& raw(std::initializer_list<std::uint8_t> bytes) {
    b.insert(b.end(), bytes);
    return *this;
  }
  Bytes& utf16(const std::u16string& s) {
    for (char16_t c : s) u16(c);
    return *this;
  }
  Bytes& b_varchar(const std::u16string& s) { return u8(s.size()).utf16(s); }
  Bytes& collation() { return raw({0x05, 0x04, 0xD0, 0x00, 0x00}); }
  // ALL_HEADERS with the transaction descriptor, as TDS 7.2 and later send it.
  Bytes& all_headers() { return u32(22).u32(18).u16(2).u64(0).u32(1); }
  // A call's name and option flags.
  Bytes& call(const std::u16string& name) { return u16(name.size()).utf16(name).u16(0); }
  Bytes& param(const std::u16string& name, std::uint8_t status = 0) { return b_varchar(name).u8(status); }
};

std::string text(const Value& v) {
  if (const auto* b = std::get_if<erpsim::Bytes>(&v)) {
    std::string hex;
    for (std::uint8_t x : *b) hex += "0123456789abcdef"[x >> 4], hex += "0123456789abcdef"[x & 15];
    return "0x" + hex;
  }
  return enginetest::value_text(erpsim::view_of(v));
}

TEST(RequestReader, EveryParameterFormClientsSend) {
  Bytes r;
  r.all_headers().call(u"dbo.p_X");
  r.param(u"@i").u8(kInt4).u32(42);                                        // fixed int
  r.param(u"@n").u8(kIntN).u8(4).u8(0);                                    // NULL
  r.param(u"@v").u8(kVarChar).u8(10).u8(5).raw({'P', 'l', 'z', 'e', 0xF2}); // short varchar, code page 1250
  r.param(u"@max").u8(kNVarChar).u16(0xFFFF).collation()                   // nvarchar(max) in two chunks
      .u64(~1ULL).u32(2).utf16(u"a").u32(4).utf16(u"čd").u32(0);
  r.param(u"@t").u8(kText).u32(0x7FFFFFFF).collation().u32(1).u8('x');      // text
  r.param(u"@sd").u8(kDateTime4).u16(1).u16(61);                           // smalldatetime
  r.param(u"@dt").u8(kDateTimeN).u8(8).u8(8).u32(0).u32(300 * 3600 + 1);   // datetime, 1/300 s
  r.param(u"@m").u8(kMoney).u32(0xFFFFFFFF).u32(static_cast<std::uint32_t>(-15000));  // money -1.5
  r.param(u"@dec").u8(kDecimalN).u8(5).u8(5).u8(3).u8(5).u8(0).u32(12345);  // -12.345
  r.param(u"@d").u8(kDateN).u8(3).le(738944, 3);                            // 2024-02-29
  r.param(u"@tm").u8(kTimeN).u8(3).u8(4).le(3723004, 4);                     // 01:02:03.004
  r.param(u"@d2").u8(kDateTime2N).u8(7).u8(8).le(10000000, 5).le(0, 3);     // 0001-01-01 00:00:01
  r.param(u"@g").u8(kGuid).u8(16).u8(16).raw({0xFF, 0x19, 0x96, 0x6F, 0x86, 0x8B, 0x11, 0xD0, 0xB4, 0x2D, 0x00, 0xC0,
                                             0x4F, 0xC9, 0x64, 0xFF});
  r.param(u"@bin").u8(kBigVarBinary).u16(100).u16(2).raw({0xAB, 0x01});
  r.param(u"@out", kParamByReference).u8(kIntN).u8(4).u8(0);
  r.param(u"@def", kParamDefault).u8(kIntN).u8(4).u8(0);
  const std::vector<RpcCall> calls = read_rpc_request(r.b, kTds74);
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].procedure, "dbo.p_X");
  std::vector<std::string> seen;
  for (const RpcParameter& p : calls[0].parameters)
    seen.push_back(p.name + " " + type_name(p.type.type) + " " + text(p.value) + (p.output ? " out" : "") +
                   (p.default_value ? " default" : ""));
  EXPECT_EQ(seen, (std::vector<std::string>{
                      "@i int 42", "@n int NULL", "@v varchar Plzeň", "@max nvarchar ačd", "@t varchar x",
                      "@sd smalldatetime 1900-01-02 01:01:00.0000000",
                      "@dt datetime 1900-01-01 01:00:00.0033333", "@m money -1.5000", "@dec numeric -12.345",
                      "@d date 2024-02-29", "@tm time 01:02:03.0040000", "@d2 datetime2 0001-01-01 00:00:01.0000000",
                      "@g uniqueidentifier 6F9619FF-8B86-D011-B42D-00C04FC964FF", "@bin varbinary 0xab01",
                      "@out int NULL out", "@def int NULL default"}));
}

TEST(RequestReader, SystemProceduresByNumberAndBatchedCalls) {
  Bytes r;  // TDS 7.1: no ALL_HEADERS, 0x80 between calls
  r.u16(0xFFFF).u16(10).u16(0).param(u"").u8(kNVarChar).u16(8).collation().u16(2).utf16(u"x");
  r.u8(0x80).u16(0xFFFF).u16(15).u16(0).param(u"").u8(kInt4).u32(1);
  const std::vector<RpcCall> calls = read_rpc_request(r.b, 0x71000001);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].procedure, "sp_executesql");
  EXPECT_EQ(calls[1].procedure, "sp_unprepare");
}

TEST(RequestReader, WhatIsRefusedOrDropped) {
  auto refusal = [](const Bytes& r) -> std::string {
    try {
      read_rpc_request(r.b, kTds74);
      return "read";
    } catch (const ServerError& e) {
      return std::to_string(e.number) + " " + e.what();
    } catch (const ProtocolError&) {
      return "dropped";
    }
  };
  Bytes xml, variant, cut, unknown_type, unknown_id, no_exec;
  xml.all_headers().call(u"p").param(u"@x").u8(kXml).u8(0);
  variant.all_headers().call(u"p").param(u"@x").u8(kSqlVariant).u32(8016);
  cut.all_headers().call(u"p").param(u"@x").u8(kInt4).u16(1);
  unknown_type.all_headers().call(u"p").param(u"@x").u8(0x99);
  unknown_id.all_headers().u16(0xFFFF).u16(99).u16(0);
  no_exec.all_headers().call(u"p").u8(0xFE).call(u"p");
  EXPECT_EQ(refusal(xml), "156 erpsim does not support parameters of type xml (line 1)");
  EXPECT_EQ(refusal(variant), "156 erpsim does not support parameters of type sql_variant (line 1)");
  EXPECT_EQ(refusal(cut), "dropped");
  EXPECT_EQ(refusal(unknown_type), "dropped");
  EXPECT_EQ(refusal(unknown_id), "dropped");
  EXPECT_EQ(refusal(no_exec), "156 erpsim does not support the NoExec flag of batched RPCs (line 1)");
}

TEST(RequestReader, TransactionManagerRequests) {
  using Kind = TransactionRequest::Kind;
  auto read = [](Bytes r) {
    const TransactionRequest t = read_transaction_request(r.b, kTds74);
    return std::to_string(static_cast<int>(t.kind)) + " '" + t.name + "' " + (t.then_begin ? "then '" + t.new_name + "'" : "");
  };
  // Names are B_VARBYTE: their length counts bytes.
  EXPECT_EQ(read(Bytes().all_headers().u16(5).u8(2).u8(4).utf16(u"tx")), std::to_string(int(Kind::Begin)) + " 'tx' ");
  EXPECT_EQ(read(Bytes().all_headers().u16(7).u8(0).u8(1).u8(0).u8(2).utf16(u"n")),
            std::to_string(int(Kind::Commit)) + " '' then 'n'");
  EXPECT_EQ(read(Bytes().all_headers().u16(8).u8(2).utf16(u"s").u8(0)), std::to_string(int(Kind::Rollback)) + " 's' ");
  EXPECT_EQ(read(Bytes().all_headers().u16(9).u8(2).utf16(u"s")), std::to_string(int(Kind::Save)) + " 's' ");
  EXPECT_THROW(read(Bytes().all_headers().u16(6)), ServerError);                // promote to a distributed transaction
  EXPECT_THROW(read(Bytes().all_headers().u16(5).u8(0).u8(3)), ProtocolError);  // half a character
}

}  // namespace
}  // namespace erpsim::tds
