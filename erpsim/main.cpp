// erpsim: the substitute ERP database server. Parses the command line, opens the store,
// serves TDS on a loopback address until SIGTERM or SIGINT.
#include <arpa/inet.h>
#include <pthread.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "engine/engine.h"
#include "tds/browser.h"
#include "tds/server.h"

namespace {

using erpsim::tds::EncryptionSetting;
using erpsim::tds::TlsVersion;

constexpr const char* kHelp = R"(Usage: erpsim [options]

Serves the ERP database over SQL Server's wire protocol (TDS 7.1 to 7.4) on a loopback
address. The first line on standard output is "listening on ADDRESS:PORT". SIGTERM or
SIGINT stops the server.

Options:
  --port N            TCP port; 0 picks a free one (default 1433)
  --address A         the IPv4 address to listen on (default 127.0.0.1); any 127.x.y.z
                        works on Linux, so that tests can each have their own
  --instance NAME     also answer the SQL Server Browser protocol on UDP A:1434 as the
                        named instance NAME, so that clients connect with "A\NAME"
  --login NAME        the login accepted (default quelvo)
  --password TEXT     its password (default quelvo)
  --database NAME     the database's name (default ERP)
  --db FILE           keep the data in this SQLite file (default: in memory)
  --demo              load the demo data
  --log FILE          append every SQL batch received to FILE:
                        -- batch <seq> conn=<id> bytes=<n> app=<application name>
                        <the n bytes of the batch as UTF-8><newline>

Encryption, as SQL Server's: by default a server with a certificate that does not force
encryption. A client that asks for encryption gets the whole connection encrypted, any
other that can encrypt gets its login encrypted (the rest goes in clear), one that cannot
gets none. A client may also start with TLS before its first packet (TDS 8, "strict").
  --force-encryption  encrypt every connection; a client that cannot encrypt is refused
  --force-strict-encryption  serve only clients that start with TLS (TDS 8)
  --no-encryption     offer none, as a server without a certificate
  --certificate FILE  the certificate to show (PEM; issuers may follow it in the file)
  --key FILE          its private key (PEM); without these two, erpsim makes a
                        certificate at start for the address it listens on (and
                        "localhost" for a loopback one), valid for a year
  --write-certificate FILE  write the certificate shown, PEM, for clients to trust
  --tls-version V     offer only TLS 1.2 or only 1.3 (default: both; as SQL Server, 1.3
                        only to clients that start with TLS)
Fault switches for tests:
  --refuse-logins     every login fails with error 18456
  --silent-login      accept connections, read the login, never answer
  --drop-at-batch N   close the connection, without an answer, when the N-th SQL batch
                      of a connection arrives; only once per server run
  --drop-every        with --drop-at-batch: on every connection
  --stall-at-batch N  keep each connection open but answer nothing from its N-th SQL
                      batch on, as a network that has gone silent: the batch is not run
  --refuse-option NAME  a SET of option NAME fails (error 195), as on a server that
                      does not know it
  --deny PERMISSION   the login lacks this right, written as DENY writes it: "CREATE
                      TABLE", "SELECT ON hvw_X", "EXECUTE ON hp_X", "ALTER ON SCHEMA::dbo"
                      (repeatable). Its statements that need it fail (229, 262, 2760)
                      and HAS_PERMS_BY_NAME answers 0; a procedure's own statements
                      need no right of the login
  --certificate-name NAME  the certificate made at start is for NAME instead
                      (repeatable: one name each)
  --expired-certificate  the certificate made at start expired yesterday
  --help              this text
)";

struct Args {
  int port = 1433;
  std::string address = "127.0.0.1";
  std::string instance;  // empty: no browser
  std::string write_certificate;  // empty: the certificate is not written out
  erpsim::StoreOptions store;
  erpsim::tds::ServerOptions server;
};

[[noreturn]] void usage_error(const std::string& text) {
  std::cerr << "erpsim: " << text << "\nTry erpsim --help.\n";
  std::exit(2);
}

int number(const std::string& option, const char* text) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (*text == '\0' || *end != '\0' || v < 0 || v > 65535) usage_error(option + " needs a number, got '" + text + "'");
  return static_cast<int>(v);
}

void check_encryption_options(const Args& a) {
  const erpsim::tds::EncryptionOptions& e = a.server.encryption;
  if (e.certificate_file.empty() != e.key_file.empty()) usage_error("--certificate and --key go together");
  const bool made_at_start = e.certificate_file.empty();
  if (!made_at_start && (!e.certificate_names.empty() || e.certificate_expired)) {
    usage_error("--certificate-name and --expired-certificate are for the certificate made at start, not --certificate");
  }
  if (e.setting == EncryptionSetting::Off &&
      (!made_at_start || !a.write_certificate.empty() || !e.certificate_names.empty() || e.certificate_expired)) {
    usage_error("--no-encryption shows no certificate");
  }
}

// The options of the listener and the store; false for any other. `value` gives the
// option's value, ending the program when there is none.
template <typename NextValue>
bool read_server_option(const std::string& opt, NextValue&& value, Args& a) {
  if (opt == "--port") {
    a.port = number(opt, value());
  } else if (opt == "--address") {
    a.address = value();
    in_addr parsed{};
    if (::inet_pton(AF_INET, a.address.c_str(), &parsed) != 1) usage_error("not an IPv4 address: " + a.address);
  } else if (opt == "--instance") {
    a.instance = value();
    if (a.instance.empty()) usage_error("--instance needs a name");
  } else if (opt == "--login") {
    a.server.login = value();
  } else if (opt == "--password") {
    a.server.password = value();
  } else if (opt == "--database") {
    a.store.database_name = value();
  } else if (opt == "--db") {
    a.store.db_file = value();
  } else if (opt == "--demo") {
    a.store.demo_data = true;
  } else if (opt == "--log") {
    a.server.log_file = value();
  } else if (opt == "--deny") {
    a.store.denied_permissions.push_back(value());
  } else if (opt == "--refuse-option") {
    a.store.refused_option = value();
    for (char& c : a.store.refused_option) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  } else {
    return false;
  }
  return true;
}

// The options that make the server fail on purpose; false for any other.
template <typename NextValue>
bool read_fault_option(const std::string& opt, NextValue&& value, Args& a) {
  if (opt == "--refuse-logins") {
    a.server.refuse_logins = true;
  } else if (opt == "--silent-login") {
    a.server.silent_login = true;
  } else if (opt == "--drop-at-batch") {
    a.server.drop_at_batch = number(opt, value());
    if (a.server.drop_at_batch == 0) usage_error("--drop-at-batch counts from 1");
  } else if (opt == "--stall-at-batch") {
    a.server.stall_at_batch = number(opt, value());
    if (a.server.stall_at_batch == 0) usage_error("--stall-at-batch counts from 1");
  } else if (opt == "--drop-every") {
    a.server.drop_every = true;
  } else {
    return false;
  }
  return true;
}

// The options of encryption and the certificate; false for any other. `setting_chosen`
// remembers that one of the three settings was given, as only one may be.
template <typename NextValue>
bool read_encryption_option(const std::string& opt, NextValue&& value, Args& a, bool& setting_chosen) {
  erpsim::tds::EncryptionOptions& e = a.server.encryption;
  if (opt == "--force-encryption" || opt == "--force-strict-encryption" || opt == "--no-encryption") {
    if (setting_chosen) usage_error("choose one of --force-encryption, --force-strict-encryption, --no-encryption");
    setting_chosen = true;
    e.setting = opt == "--force-encryption"          ? EncryptionSetting::Forced
                : opt == "--force-strict-encryption" ? EncryptionSetting::StrictOnly
                                                     : EncryptionSetting::Off;
  } else if (opt == "--certificate") {
    e.certificate_file = value();
  } else if (opt == "--key") {
    e.key_file = value();
  } else if (opt == "--write-certificate") {
    a.write_certificate = value();
  } else if (opt == "--certificate-name") {
    e.certificate_names.push_back(value());
  } else if (opt == "--expired-certificate") {
    e.certificate_expired = true;
  } else if (opt == "--tls-version") {
    const std::string v = value();
    if (v != "1.2" && v != "1.3") usage_error("--tls-version is 1.2 or 1.3, not '" + v + "'");
    const TlsVersion version = v == "1.2" ? TlsVersion::Tls12 : TlsVersion::Tls13;
    e.versions = {version, version};
  } else {
    return false;
  }
  return true;
}

Args parse(int argc, char** argv) {
  Args a;
  bool encryption_chosen = false;
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) usage_error(opt + " needs a value");
      return argv[++i];
    };
    if (opt == "--help" || opt == "-h") {
      std::cout << kHelp;
      std::exit(0);
    }
    if (!read_server_option(opt, value, a) && !read_fault_option(opt, value, a) &&
        !read_encryption_option(opt, value, a, encryption_chosen)) {
      usage_error("unknown option " + opt);
    }
  }
  if (a.server.drop_every && a.server.drop_at_batch == 0) usage_error("--drop-every needs --drop-at-batch N");
  check_encryption_options(a);
  return a;
}

void write_text_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace

int main(int argc, char** argv) {
  Args args = parse(argc, argv);

  // Signals are taken by sigwait below; every thread started from here inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  try {
    std::unique_ptr<erpsim::Store> store;
    try {
      store = erpsim::open_store(args.store);
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("cannot open the store: ") + e.what());
    }
    erpsim::tds::Server server(*store, args.server);
    int port = server.listen(args.address, args.port);
    std::unique_ptr<erpsim::tds::Browser> browser;
    if (!args.instance.empty()) {
      browser = std::make_unique<erpsim::tds::Browser>(args.address, erpsim::tds::kBrowserPort,
                                                       args.server.server_name, args.instance, port);
    }
    if (!args.write_certificate.empty()) write_text_file(args.write_certificate, server.certificate_pem());
    std::printf("listening on %s:%d\n", args.address.c_str(), port);
    std::fflush(stdout);

    std::exception_ptr failure;
    std::thread acceptor([&] {
      try {
        server.run();
      } catch (...) {
        failure = std::current_exception();
        kill(getpid(), SIGTERM);
      }
    });
    int sig = 0;
    sigwait(&stop_signals, &sig);
    server.stop();
    acceptor.join();
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "erpsim: %s\n", e.what());
    return 1;
  }
  return 0;
}
