#include "main/import_result_line.h"

#include "main/result_lines.h"

std::string ImportResultLine(const std::string& PomSTR) {
  const std::string prefix = PomSTR.substr(0, 6);
  if (prefix == "ERROR1") return Chyba(kOtherError, PomSTR.substr(6));
  if (PomSTR == "NIC") return Chyba(kImportNothing, "");
  if (prefix == "ERROR2") {
    const char digit = PomSTR.size() > 7 ? PomSTR[7] : '0';
    const int ret = (digit >= '0' && digit <= '9') ? digit - '0' : 0;
    return Chyba(kImportBatchBase + ret, PomSTR.size() > 8 ? PomSTR.substr(8) : "");
  }
  if (prefix == "ERROR3") return Chyba(kImportRejected, PomSTR.substr(6));
  return HN_OK(PomSTR);
}
