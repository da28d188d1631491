#include "main/connection_failure.h"

#include "main/result_lines.h"

int ClassifyConnectionFailure(std::string_view ErrorHlaska, ErrorKind driver_kind) {
  int EH = ErrorHlaska.empty() ? 0 : 1000;
  // The first two texts are those of Microsoft's providers; FreeTDS and the ODBC drivers
  // say the same things in other words, which their classification recognises.
  if (ErrorHlaska == "Named Pipes Provider: Could not open a connection to SQL Server [53]. " ||
      driver_kind == ErrorKind::ServerUnreachable)
    EH = 1;
  if (ErrorHlaska == "Unable to complete login process due to delay in opening server connection" ||
      driver_kind == ErrorKind::Timeout)
    EH = 2;
  if (NajdiRetezec(ErrorHlaska, "Login failed for user")) EH = 3;
  if (NajdiRetezec(ErrorHlaska, "Cannot open database")) EH = 4;
  return EH;
}

int ConnectionFailureCode(int EH) {
  switch (EH) {
    case 0: return kConnectUnspecified;
    case 1: return kConnectBadServer;
    case 2: return kConnectLoginTimeout;
    case 3: return kConnectLoginRefused;
    case 4: return kConnectBadDatabase;
    default: return kOtherError;
  }
}
