#include "integration/relayed_run.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "db/session.h"
#include "integration/erp_session.h"
#include "integration/erp_snapshot.h"
#include "support/test_certificates.h"

namespace testsupport {

std::string describe(const Cut& cut) {
  return std::string(cut.direction == Direction::ClientToServer ? "client to server" : "server to client") +
         " after " + std::to_string(cut.after_bytes) + " bytes, " +
         (cut.kind == CutKind::Reset ? "reset" : cut.kind == CutKind::Close ? "closed" : "silent") +
         (cut.refuse_later ? ", later connections refused" : "");
}

IniKeys relayed_settings(const std::string& server) {
  IniKeys settings = with_setting(with_setting(default_ini(server), "RadaTPV", "TPV"), "RadaDok", "100");
  settings.push_back({"Log", "quelvo.log"});
  return settings;
}

RelayedRun run_relayed(const QuelvoInstall& install, const std::vector<std::string>& args, std::optional<Cut> cut,
                       const IniKeys& more) {
  std::vector<std::string> erpsim_args = certificate_args(same_size_certificate());
  erpsim_args.push_back("--demo");
  ErpsimServer erpsim({erpsim_args, false});
  std::filesystem::remove(install.dir() / "quelvo.log");
  RelayedRun out;
  {
    TcpRelay relay(erpsim.port(), cut);
    IniKeys settings = relayed_settings(relay.server_value());
    settings.insert(settings.end(), more.begin(), more.end());
    install.write_ini(settings);
    const ProcessResult r = install.run(args);
    EXPECT_EQ(r.exit_code, 0);
    out.lines = crlf_lines(r.out);
    out.exchanges = relay.first_connection();
  }  // the relay closes what it kept open: the server ends the cut session
  db::Session session;
  open_erp(session, erpsim, "tests");
  out.erp = erp_snapshot(session, SnapshotTimes::Masked);
  auto query = session.create_query();
  query->set_text("SELECT OBJECT_ID(N'dbo.TabKvazbyImp_EXT')");
  query->open();
  out.side_table = !query->field(0).is_null();
  out.log = read_file(install.dir() / "quelvo.log");
  return out;
}

std::vector<std::string> demo_erp_rows() {
  const ErpsimServer erpsim({{"--demo"}, false});
  db::Session session;
  open_erp(session, erpsim, "tests");
  return erp_snapshot(session, SnapshotTimes::Masked);
}

std::vector<ExchangeBytes> exchange_bytes(const std::vector<Exchange>& runs) {
  std::vector<ExchangeBytes> out;
  std::size_t sent = 0, received = 0;
  for (const Exchange& run : runs) {
    if (run.direction == Direction::ClientToServer) {
      out.push_back({sent, sent + run.bytes.size(), received, received});
      sent += run.bytes.size();
    } else {
      received += run.bytes.size();
      if (!out.empty()) out.back().reply_end = received;
    }
  }
  return out;
}

bool holds(const std::string& request, const std::string& ascii) {
  std::string utf16;
  for (char c : ascii) utf16 += {c, '\0'};
  return request.find(utf16) != std::string::npos;
}

}  // namespace testsupport
