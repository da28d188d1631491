#include "main/failure_words.h"

#include <chrono>
#include <cstdio>
#include <map>

namespace app {
namespace {

using db::Cause;

// Every cause's sentence. A placeholder stands for what the failure or the run knows:
// {host} {port} {instance} {timeout} (the login time-out: "5 s") {known} (the instances a
// browser knows, or the drivers installed) {login} {database} {driver} {library} {reply}
// {lock} (the limits set) {message} (the driver's or server's own words); for an encryption
// that failed {mode} (the Sifrovani asked for) {checked} (the name the certificate was checked
// for) {trusted_by} (the authorities trusted) and the certificate the server showed:
// {certificate} (its names and issuer) {to_trust} (what to trust for it) {not_before}
// {not_after} (its days).
const std::vector<CauseWords> kWords = {
    {Cause::ServerNameInvalid, "Server is not a server name: write host, host,port or host\\instance"},
    {Cause::UnknownHost, "the host name {host} is unknown: check the host in Server"},
    {Cause::NameLookupTimeout,
     "the host name {host} could not be looked up within {timeout}: check the host in Server and this machine's "
     "name service (DNS)"},
    {Cause::NameServiceUnavailable,
     "this machine's name service (DNS) gave no answer for the host name {host}: check the name service, or write the "
     "server's address in Server"},
    {Cause::ConnectionRefused,
     "nothing listens at {host}:{port} (the connection was refused): check the host and port in Server, and that SQL "
     "Server runs there and takes TCP connections"},
    {Cause::NoAnswer,
     "{host}:{port} did not answer within {timeout}: check the host and port in Server, and that no firewall drops "
     "the connection"},
    {Cause::NoBrowser,
     "no SQL Server Browser listens at {host} (UDP 1434), which would tell the port of the instance {instance}: start "
     "the SQL Server Browser there, or give the port as Server={host},PORT"},
    {Cause::BrowserSilent,
     "no SQL Server Browser of {host} answered for the instance {instance} within {timeout}: check the host, that "
     "the SQL Server Browser runs there and that UDP 1434 is open, or give the port as Server={host},PORT"},
    {Cause::InstanceUnknown,
     "the SQL Server Browser of {host} knows no instance {instance} (it knows: {known}): check the instance name in "
     "Server"},
    {Cause::InstanceWithoutTcp,
     "the instance {instance} of {host} takes no TCP connections: enable TCP/IP for it in SQL Server's configuration"},
    {Cause::LoginTimeout,
     "{host}:{port} took the connection but did not finish the login within {timeout}: check that SQL Server, and "
     "not another service, listens there, and that it is not overloaded"},
    {Cause::LoginRefused,
     "the server refused the login {login}: check Login and Password (a SQL Server login; Windows accounts are not "
     "supported)"},
    {Cause::DatabaseUnavailable,
     "the database {database} does not exist, or the login {login} may not open it: check Databaze"},
    {Cause::DriverMissing,
     "no usable ODBC driver for SQL Server is installed (installed: {known}): install FreeTDS (tdsodbc) or Microsoft's "
     "ODBC Driver for SQL Server, or name the driver to use in Ovladac"},
    {Cause::DriverNotLoadable,
     "the library of the ODBC driver {driver} ({library}) cannot be loaded: install the driver, or name another one "
     "in Ovladac"},
    {Cause::DriverNotRecognised,
     "the ODBC driver {driver} ({library}) is none Quelvo knows for SQL Server, and it failed to connect: name FreeTDS "
     "or Microsoft's ODBC Driver for SQL Server in Ovladac"},
    {Cause::ConnectionLost,
     "the connection to the server broke after the server had answered: check the network and the server's log"},
    {Cause::ReplyTimeout,
     "the server's reply did not come within {reply} (CekaniNaOdpoved): check the network and the server's load, or "
     "allow longer"},
    {Cause::LockTimeout,
     "a lock held by another session was waited for longer than {lock} (CekaniNaZamek): find the session that holds "
     "it, or allow longer"},
    {Cause::ValueRefused, "a value of Quelvo.ini cannot reach the server as written: {message}"},
    {Cause::EncryptionNotOffered,
     "the server {host} offers no encryption, which Sifrovani={mode} requires: give the server a certificate (SQL "
     "Server Configuration Manager), or set Sifrovani=volitelne, with which the password crosses the network in clear "
     "against such a server"},
    {Cause::StrictRequired,
     "the server {host} takes only clients that start with TLS (TDS 8, SQL Server's \"Force Strict Encryption\"): set "
     "Sifrovani=striktni, with Microsoft's ODBC Driver 18 or FreeTDS 1.5"},
    {Cause::CertificateNotTrusted,
     "{certificate} was not issued by an authority of {trusted_by}: name {to_trust} in CertifikatCA (FreeTDS) or add "
     "it to the system's trust store, or set DuverovatCertifikatu=ano to take the certificate without verification"},
    {Cause::CertificateExpired, "{certificate} expired on {not_after} (UTC): the server needs a new certificate"},
    {Cause::CertificateNotYetValid,
     "{certificate} is valid only from {not_before} (UTC): check the clocks of this machine and of the server"},
    {Cause::CertificateForAnotherName,
     "{certificate} is not for {checked}: write one of its names in Server, or the name to check in "
     "JmenoVCertifikatu"},
    {Cause::Unknown, "the driver or server reported: {message}"},
};

std::string seconds(int n) { return n >= 0 ? std::to_string(n) + " s" : "the time allowed"; }

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const std::string& n : names) out += (out.empty() ? "" : ", ") + n;
  return out.empty() ? "none" : out;
}

std::string day_of(std::chrono::system_clock::time_point t) {
  const std::chrono::year_month_day d{std::chrono::floor<std::chrono::days>(t)};
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                static_cast<unsigned>(d.day()));
  return text;
}

// What an encryption's words need: the choice, and the certificate where the server showed
// one ("the server's certificate (for erp.example.com, 10.0.0.5, issued by Firma CA)").
void add_encryption_facts(const db::DatabaseError& failure, const db::EncryptionChoice& choice,
                          std::map<std::string_view, std::string>& f) {
  f["mode"] = choice.mode == db::EncryptionMode::Strict ? "striktni" : "povinne";
  const auto host = f.find("host");
  f["checked"] = !choice.certificate_name.empty() ? choice.certificate_name
                 : host != f.end()                ? host->second
                                                  : "the server's name";
  f["trusted_by"] = choice.ca_file.empty() ? "the system's trust store" : "the CA file " + choice.ca_file;
  f["certificate"] = "the server's certificate";
  f["to_trust"] = "the authority's certificate";
  f["not_before"] = f["not_after"] = "a day not known";
  const auto& c = failure.certificate();
  if (!c) return;
  f["certificate"] +=
      " (for " + db::certificate_name_list(*c) + (c->self_issued() ? ", self-signed)" : ", issued by " + c->issuer + ")");
  if (c->self_issued()) f["to_trust"] = "the certificate itself";
  f["not_before"] = day_of(c->not_before);
  f["not_after"] = day_of(c->not_after);
}

std::map<std::string_view, std::string> facts(const db::DatabaseError& failure, const FailureContext& context) {
  std::map<std::string_view, std::string> f;
  if (const auto& target = failure.target()) {
    f["host"] = target->host;
    f["port"] = std::to_string(target->port);
    f["instance"] = target->instance;
    f["timeout"] = seconds(target->timeout_seconds > 0 ? target->timeout_seconds : -1);
  }
  f["known"] = joined(failure.known_names());
  f["login"] = context.login;
  f["database"] = context.database;
  f["driver"] = context.driver ? "\"" + context.driver->name + "\"" : "(none)";
  f["library"] = context.driver && !context.driver->library.empty() ? context.driver->library : "(none registered)";
  f["reply"] = seconds(context.reply_seconds > 0 ? context.reply_seconds : -1);
  f["lock"] = seconds(context.lock_seconds);
  f["message"] = failure.what();
  if (failure.kind() == db::ErrorKind::EncryptionFailed) add_encryption_facts(failure, context.encryption, f);
  return f;
}

}  // namespace

const std::vector<CauseWords>& every_cause_words() { return kWords; }

std::string failure_words(const db::DatabaseError& failure, const FailureContext& context) {
  const Cause cause = failure.cause();
  std::string_view words = kWords.back().words;
  for (const CauseWords& w : kWords)
    if (w.cause == cause) words = w.words;
  const auto known = facts(failure, context);
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::size_t close = words[i] == '{' ? words.find('}', i) : std::string_view::npos;
    const auto fact = close == std::string_view::npos ? known.end() : known.find(words.substr(i + 1, close - i - 1));
    if (fact == known.end()) {
      out += words[i];
      continue;
    }
    out += fact->second;
    i = close;
  }
  return out;
}

}  // namespace app
