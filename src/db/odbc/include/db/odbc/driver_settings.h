// Keeps the connection's configuration to what the program passes: the ODBC driver must
// not take the server, port, protocol version or anything else from elsewhere.
#pragma once

namespace odbc {

// Prepares this process's environment for the driver, on the first call only (later calls
// do nothing): the first ODBC environment makes it, so a program with threads must create
// its first session before they run (the session pool connects its first on the opening
// thread). It
// - removes the variables with which FreeTDS overrides or redirects a connection (TDSVER,
//   TDSPORT, TDSHOST), and those that would name another server or configuration file if a
//   later driver looked (TDSQUERY, DSQUERY, SYBASE, FREETDSCONF, FREETDS). With SERVER= in
//   the connection string FreeTDS reads no freetds.conf, and without DSN= no odbc.ini. The
//   dumps for support (TDSDUMP, TDSDUMPCONFIG) stay;
// - keeps GnuTLS, which the FreeTDS driver links, from setting itself up when the driver is
//   loaded: FreeTDS sets it up itself before its first TLS handshake, so a server that
//   offers no encryption spares the work and some 0.7 MB. (SQL Server encrypts at least the
//   login, so against it the set-up is only moved, not saved.)
void prepare_driver_environment();

}  // namespace odbc
