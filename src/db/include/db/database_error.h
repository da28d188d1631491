// The database layer's error as the layers above name it. The ODBC layer defines it
// (db/odbc/odbc_error.h); work/ and main/ use these names, so that ODBC stays inside db/.
#pragma once

#include "db/odbc/odbc_error.h"

namespace db {

// What every database failure raises; its class name is what error lines print.
using DatabaseError = odbc::DatabaseError;
// One diagnostic record of the driver: SQLSTATE, native number, message.
using DiagRecord = odbc::DiagRecord;
// What a failure means for the caller (odbc::classify_error decides it).
using ErrorKind = odbc::ErrorKind;
// The connection value a ValueRefused error refused.
using ConnectValue = odbc::ConnectValue;
// What failed, finer than the kind, as an operator is told it; where a failed connection
// was going; and the certificate a server showed.
using Cause = odbc::Cause;
using ConnectTarget = odbc::ConnectTarget;
using CertificateSummary = odbc::CertificateSummary;
using odbc::certificate_name_list;
using odbc::to_string;

}  // namespace db
