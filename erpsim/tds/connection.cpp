// One client's connection: PRELOGIN and login, then SQL batches answered until the client goes.

#include "tds/connection.h"

#include <algorithm>
#include <cstdio>

#include "tds/encryption.h"
#include "tds/request_reader.h"
#include "tds/text_codec.h"
#include "tds/tls_session.h"

namespace erpsim::tds {

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

void log_line(int id, const std::string& text) {
  std::fprintf(stderr, "erpsim: connection %d: %s\n", id, text.c_str());
}

}  // namespace

Connection::Connection(ServerContext& context, Socket& socket, int id)
    : context_(context), id_(id), stream_(socket), in_(stream_), out_(stream_, 4096), tokens_(out_, kTds74) {}

void Connection::run() {
  try {
    if (context_.options.silent_login) {
      // Swallow whatever the client sends and never answer, until it gives up.
      for (;;) in_.read_message();
    }
    if (!login()) return;
    serve_requests();
  } catch (const ConnectionClosed&) {
    // The client left or the server is stopping.
  } catch (const std::exception& e) {
    log_line(id_, e.what());
  }
}

bool Connection::login() {
  const std::optional<Login7> login = read_login();
  if (!login) return false;
  version_ = std::min(login->tds_version, kTds74);
  tokens_.set_version(version_);
  application_ = login->application;
  const std::optional<std::string> database = open_session(*login);
  if (!database) return false;
  const std::size_t packet_size =
      login->packet_size == 0 ? 4096 : std::clamp<std::size_t>(login->packet_size, 512, 32767);
  acknowledge_login(*database, packet_size);
  out_.set_packet_size(packet_size);
  return true;
}

std::optional<Login7> Connection::read_login() {
  // A TLS record (a handshake's first byte) where a packet's type would be.
  constexpr std::uint8_t kTlsHandshakeRecord = 0x16;
  if (in_.peek_first_byte() == kTlsHandshakeRecord && !start_tls_first()) return std::nullopt;
  Message msg = in_.read_message();
  if (msg.type == kPrelogin) {
    if (!negotiate_encryption(parse_prelogin(msg.data))) return std::nullopt;
    msg = in_.read_message();
  }
  if (msg.type != kLogin7) {
    log_line(id_, "expected LOGIN7, got packet type " + std::to_string(msg.type));
    return std::nullopt;
  }
  Login7 login = parse_login7(msg.data);
  if (!tds71_plus(login.tds_version)) {
    log_line(id_, "TDS versions before 7.1 are not served");
    return std::nullopt;
  }
  return login;
}

bool Connection::start_tls_first() {
  if (!context_.tls) {
    log_line(id_, "the client starts with TLS (TDS 8), and erpsim offers no encryption; connection closed");
    return false;
  }
  auto tls = std::make_unique<TlsSession>(*context_.tls, TlsSession::Carrier::Socket);
  handshake_on_socket(*tls, stream_, in_.take_unread());
  stream_.start_tls(std::move(tls), {});
  return true;
}

bool Connection::negotiate_encryption(const Prelogin& prelogin) {
  if (stream_.tls()) {
    // TDS 8: the stream is encrypted already, nothing is left to agree on.
    send_prelogin_response(out_, kEncryptNotSup);
    return true;
  }
  // A context made without TLS (a test's, a fuzzer's) serves as a server without a certificate.
  const EncryptionSetting setting = context_.tls ? context_.options.encryption.setting : EncryptionSetting::Off;
  const EncryptionAnswer answer = answer_encryption(setting, prelogin.encryption);
  if (answer.answered) send_prelogin_response(out_, answer.option);
  if (answer.refused) {
    log_line(id_, std::string(answer.refusal) + "; connection closed");
    return false;
  }
  if (answer.protection == Protection::None) return true;
  auto tls = std::make_unique<TlsSession>(*context_.tls, TlsSession::Carrier::PreloginPackets);
  handshake_in_packets(*tls, in_, out_);
  stream_.start_tls(std::move(tls), in_.take_unread());
  // The login's first packet comes encrypted; after it, the client goes on in clear.
  if (answer.protection == Protection::LoginOnly) in_.end_tls_after_next_packet();
  return true;
}

std::optional<std::string> Connection::open_session(const Login7& login) {
  const bool credentials_ok = !context_.options.refuse_logins && !login.integrated_security &&
                              equal_ignoring_case(login.user, context_.options.login) &&
                              login.password == context_.options.password;
  const std::string database = login.database.empty() ? context_.store.database_name() : login.database;
  if (!credentials_ok) {
    refuse_login(login.user, false, database);
    return std::nullopt;
  }
  const std::optional<std::string> found = context_.store.find_database(database);
  if (!found) {
    refuse_login(login.user, true, database);
    return std::nullopt;
  }
  LoginInfo info{login.user, *found, login.application, login.host};
  try {
    session_ = context_.store.open_session(info);
  } catch (const std::exception& e) {
    log_line(id_, std::string("cannot open a session: ") + e.what());
    answer_error(std::string("erpsim cannot open a session: ") + e.what());
    return std::nullopt;
  }
  return found;
}

void Connection::acknowledge_login(const std::string& database, std::size_t packet_size) {
  out_.begin_message(kTabularResult);
  tokens_.env_change(kEnvDatabase, database, "master");
  tokens_.message(ServerMessage{5701, 2, 0, "Changed database context to '" + database + "'.", "", 1},
                  context_.options.server_name);
  tokens_.env_collation();
  tokens_.env_change(kEnvLanguage, "us_english", "");
  tokens_.message(ServerMessage{5703, 1, 0, "Changed language setting to us_english.", "", 1},
                  context_.options.server_name);
  tokens_.login_ack("Microsoft SQL Server");
  tokens_.env_change(kEnvPacketSize, std::to_string(packet_size), "4096");
  tokens_.done(kTokenDone, kDoneFinal, 0, 0);
  out_.end_message();
}

void Connection::refuse_login(const std::string& user, bool unknown_database, const std::string& database) {
  const std::string& server = context_.options.server_name;
  out_.begin_message(kTabularResult);
  if (unknown_database) {
    tokens_.message(ServerMessage{4060, 1, 11,
                                  "Cannot open database \"" + database + "\" requested by the login. The login failed.",
                                  "", 1},
                    server);
  }
  tokens_.message(ServerMessage{18456, 1, 14, "Login failed for user '" + user + "'.", "", 1}, server);
  tokens_.done(kTokenDone, kDoneError, 0, 0);
  out_.end_message();
  log_line(id_, "login refused for user '" + user + "'" + (unknown_database ? " (database " + database + ")" : ""));
}

void Connection::answer_error(const std::string& text) {
  out_.begin_message(kTabularResult);
  tokens_.message(ServerMessage{50000, 1, 16, text, "", 1}, context_.options.server_name);
  tokens_.done(kTokenDone, kDoneError, 0, 0);
  out_.end_message();
}

void Connection::answer_done(std::uint16_t status) {
  out_.begin_message(kTabularResult);
  tokens_.done(kTokenDone, status, 0, 0);
  out_.end_message();
}

void Connection::serve_requests() {
  for (;;) {
    Message msg = in_.read_message();
    bool go_on = true;
    if (msg.type == kAttention) {
      // Arrived after its request had ended: acknowledged all the same.
      answer_done(kDoneAttn);
    } else if (msg.ignored) {
      answer_done(kDoneError);
    } else if (msg.type == kSqlBatch) {
      go_on = serve_batch(msg);
    } else if (msg.type == kRpc) {
      go_on = serve_rpc(msg);
    } else if (msg.type == kTransactionManager) {
      go_on = serve_transaction_request(msg);
    } else {
      log_line(id_, "unexpected packet type " + std::to_string(msg.type) + "; connection closed");
      go_on = false;
    }
    if (!go_on) return;
  }
}

template <class Run>
bool Connection::respond(const Message& msg, RequestResponder::Kind kind, Run&& run) {
  RequestResponder responder(out_, in_, version_, context_.options.server_name, kind);
  bool ok = false;
  try {
    if (msg.first_status & (kStatusResetConnection | kStatusResetConnectionSkipTran)) {
      session_->reset((msg.first_status & kStatusResetConnectionSkipTran) != 0, responder);
      responder.connection_reset();
    }
    ok = run(responder);
  } catch (const ServerError& e) {
    // A request erpsim does not serve, refused as the engine refuses what it does not know.
    responder.message(ServerMessage{e.number, e.state, e.severity, e.what(), "", 1});
  } catch (const ProtocolError&) {
    throw;  // not TDS as erpsim reads it: the connection ends
  } catch (const ConnectionClosed&) {
    throw;
  } catch (const std::exception& e) {
    // The engine failed itself; the client gets an error and keeps its connection.
    log_line(id_, std::string("engine failure: ") + e.what());
    responder.message(ServerMessage{50000, 1, 16, std::string("erpsim engine failure: ") + e.what(), "", 1});
  }
  responder.finish(ok);
  return !responder.connection_lost();
}

bool Connection::serve_batch(const Message& msg) {
  const std::string sql = read_sql_batch(msg.data, version_);
  ++batches_;
  if (context_.log) context_.log->write(id_, application_, sql);
  const int drop_at = context_.options.drop_at_batch;
  if (drop_at > 0 && batches_ == drop_at && (context_.options.drop_every || !context_.dropped_once.exchange(true))) {
    log_line(id_, "dropped at batch " + std::to_string(batches_) + " as asked");
    return false;
  }
  if (batches_ == context_.options.stall_at_batch) {
    log_line(id_, "silent from batch " + std::to_string(batches_) + " on, as asked");
    // Swallow whatever the client sends, a cancel included, until it gives up.
    for (;;) in_.read_message();
  }
  return respond(msg, RequestResponder::Kind::Batch,
                 [&](RequestResponder& r) { return session_->execute_batch(sql, r); });
}

bool Connection::serve_rpc(const Message& msg) {
  return respond(msg, RequestResponder::Kind::Rpc, [&](RequestResponder& r) {
    bool ok = true;
    for (const RpcCall& call : read_rpc_request(msg.data, version_)) {
      if (r.cancelled_now()) break;
      ok = session_->execute_rpc(call, r) && ok;
    }
    return ok;
  });
}

bool Connection::serve_transaction_request(const Message& msg) {
  return respond(msg, RequestResponder::Kind::Batch, [&](RequestResponder& r) {
    return session_->transaction_request(read_transaction_request(msg.data, version_), r);
  });
}

}  // namespace erpsim::tds
