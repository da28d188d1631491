#include "integration/import_fixture.h"

#include <filesystem>
#include <stdexcept>

#include "integration/erp_snapshot.h"
#include "support/batch_log.h"

namespace testsupport {

std::string edited(std::string doc, const std::string& from, const std::string& to) {
  const std::size_t p = doc.find(from);
  if (p == std::string::npos) throw std::logic_error("fixture lacks " + from);
  return doc.replace(p, from.size(), to);
}

Import::Import(std::vector<std::string> erpsim_args) : server_(std::move(erpsim_args)) { install_.write_ini(settings()); }

IniKeys Import::settings() const { return with_setting(with_setting(server_.ini(), "RadaTPV", "TPV"), "RadaDok", "100"); }

std::vector<std::string> Import::run(const std::string& xml, const std::string& locale) {
  return run_action("new-order", xml, locale);
}

std::vector<std::string> Import::run_action(const std::string& action, const std::string& xml,
                                            const std::string& locale) {
  const auto path = install_.write("order-" + std::to_string(++runs_) + ".xml", xml);
  const ProcessResult r = install_.run({"-action", action, "-file", path.string()}, locale);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.err, expected_err_);
  return crlf_lines(r.out);
}

std::vector<std::string> Import::statements_sent() const {
  std::vector<std::string> out;
  for (const auto& b : parse_batch_log(server_.log_text())) {
    if (b.application == "Quelvo") out.push_back(without_preamble(b.sql));
  }
  return out;
}

std::vector<std::string> Import::column(const std::string& select) {
  if (!inspect_.is_open()) server_.open(inspect_);
  auto q = inspect_.create_query();
  q->set_text(select);
  q->open();
  std::vector<std::string> out;
  for (; !q->eof(); q->next()) out.push_back(q->field(0).is_null() ? "NULL" : q->field(0).as_string());
  return out;
}

std::vector<std::string> Import::snapshot() {
  if (!inspect_.is_open()) server_.open(inspect_);
  return erp_snapshot(inspect_);
}

std::vector<std::string> Import::counts() {
  return {column("SELECT COUNT(*) FROM TabDokladyZbozi")[0], column("SELECT COUNT(*) FROM TabPohybyZbozi")[0],
          column("SELECT COUNT(*) FROM TabCisOrg")[0]};
}

}  // namespace testsupport
