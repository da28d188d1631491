#include "integration/test_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include "db/session.h"
#include "extras/session_queries.h"

namespace testsupport {
namespace {

std::string env_value(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string erp_script(const char* file) {
  return read_file(std::filesystem::path(TESTS_DIR) / ".." / "erpsim" / "erp" / file);
}

void open_external(db::Session& session, const std::string& application, const std::string& database) {
  const ExternalServer& x = *external_server();
  session.set_driver(x.driver);
  try {
    session.open({.server = db::ServerName(x.server), .database = database, .user = x.login, .password = x.password,
                  .application = application});
  } catch (const db::SessionOpenError& e) {
    throw std::runtime_error("cannot connect to " + x.server + ": " + e.what());
  }
}

// Unique among the test processes running now and earlier ones that left theirs behind.
std::string fresh_database_name() {
  static std::atomic<int> counter{0};
  const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  return "quelvo_test_" + std::to_string(::getpid()) + "_" + std::to_string(now) + "_" +
         std::to_string(++counter);
}

}  // namespace

const std::optional<ExternalServer>& external_server() {
  static const std::optional<ExternalServer> server = []() -> std::optional<ExternalServer> {
    if (env_value("QUELVO_TEST_SERVER").empty()) return std::nullopt;
    return ExternalServer{env_value("QUELVO_TEST_SERVER"), env_value("QUELVO_TEST_LOGIN"), env_value("QUELVO_TEST_PASSWORD"),
                          env_value("QUELVO_TEST_DRIVER")};
  }();
  return server;
}

TestServer::TestServer(std::vector<std::string> erpsim_args) {
  if (!external_server()) {
    erpsim_ = std::make_unique<ErpsimServer>(ErpsimOptions{std::move(erpsim_args)});
    return;
  }
  bool demo = false;
  std::string needs;
  for (const std::string& a : erpsim_args) {
    if (a == "--demo") {
      demo = true;
    } else {
      needs += (needs.empty() ? "" : " ") + a;
    }
  }
  if (!needs.empty()) {
    skipped_ = true;
    [&] { GTEST_SKIP() << "needs erpsim's switch " << needs << "; not run against " << server_value(); }();
    return;
  }
  create_external_database(demo);
}

void TestServer::create_external_database(bool demo) {
  const std::string name = fresh_database_name();
  db::Session admin;
  open_external(admin, "tests", "");
  extras::execute_script(admin, "CREATE DATABASE [" + name + "] COLLATE Czech_CI_AS");
  database_ = name;
  install(erp_script("schema.sql"));
  if (demo) install(erp_script("demo.sql"));
}

TestServer::~TestServer() {
  if (!external_server() || skipped_ || database_ == kErpDatabase) return;
  // A database left behind costs only space; the test's result stands either way.
  try {
    db::Session admin;
    open_external(admin, "tests", "");
    extras::execute_script(admin, "DROP DATABASE [" + database_ + "]");
  } catch (const std::exception& e) {
    std::cerr << "test database " << database_ << " not dropped: " << e.what() << "\n";
  }
}

std::string TestServer::server_value() const {
  return erpsim_ ? erpsim_->server_value() : external_server()->server;
}

const std::string& TestServer::login() const {
  static const std::string erpsim_login = kErpLogin;
  return erpsim_ ? erpsim_login : external_server()->login;
}

const std::string& TestServer::password() const {
  static const std::string erpsim_password = kErpPassword;
  return erpsim_ ? erpsim_password : external_server()->password;
}

IniKeys TestServer::ini() const {
  IniKeys keys = default_ini(server_value());
  for (auto& [k, v] : keys) {
    if (k == "Databaze") v = database_;
    if (k == "Login") v = login();
    if (k == "Password") v = password();
  }
  if (!erpsim_ && !external_server()->driver.empty()) keys.push_back({"Ovladac", external_server()->driver});
  return keys;
}

void TestServer::open(db::Session& session, const std::string& application) const {
  if (!erpsim_) return open_external(session, application, database_);
  try {
    session.open({.server = db::ServerName(server_value()), .database = database_, .user = login(), .password = password(),
                  .application = application});
  } catch (const db::SessionOpenError& e) {
    throw std::runtime_error(std::string("cannot connect to erpsim: ") + e.what());
  }
}

void TestServer::install(std::string_view script) const {
  db::Session session;
  open(session, "tests");
  extras::execute_script(session, script);
}

std::string TestServer::log_text() const {
  if (!erpsim_) throw std::logic_error("only erpsim logs the batches it receives");
  return erpsim_->log_text();
}

}  // namespace testsupport
