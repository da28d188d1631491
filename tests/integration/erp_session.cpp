#include "integration/erp_session.h"

#include <gtest/gtest.h>

namespace testsupport {

db::ConnectParams erp_params(const ErpsimServer& server, const std::string& app, const std::string& password) {
  return {.server = db::ServerName(server.server_value()), .database = kErpDatabase, .user = kErpLogin,
          .password = password, .application = app};
}

void open_erp(db::Session& sql, const ErpsimServer& server, const std::string& app) {
  ASSERT_NO_THROW(sql.open(erp_params(server, app)));
}

std::vector<LoggedBatch> batches_received(const ErpsimServer& server) { return parse_batch_log(server.log_text()); }

std::vector<std::string> statements_received(const ErpsimServer& server) {
  std::vector<std::string> out;
  for (const LoggedBatch& b : batches_received(server)) {
    std::string statement = without_preamble(b.sql);
    if (!statement.empty()) out.push_back(std::move(statement));
  }
  return out;
}

int select_int(db::Session& sql, const std::string& text) {
  auto q = sql.create_query();
  q->set_text(text);
  q->open();
  return q->field(0).as_int32();
}

}  // namespace testsupport
