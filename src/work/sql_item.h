// The worker of a run: list export and order import.
#pragma once

#include <string>
#include <string_view>

#include "platform/std_output.h"
#include "platform/xml_document.h"

class TSQL;

class TSQLItem {
 public:
  // A copy of `S` safe inside one ";"-separated line: LF becomes a blank, CR and ";" become
  // ",". The length in characters is kept; nothing else changes.
  static std::string TextNaCSVText(std::string_view S);

  // The list export: checks that view `Naz` exists in schema dbo, runs `Select` on the
  // open session `SQL` and writes one ";"-separated line per row to `out` as the rows
  // arrive. Returns "OK", "Nebyl nalezen přehled: " + Naz, or "NIC" after an error, whose
  // class name and message it has written as one line after the rows already written.
  // Never throws (but for a failure writing that error line).
  std::string WritelnZSQL(std::string_view Select, TSQL& SQL, std::string_view Naz, platform::StdOutput& out);

  // The order import: reloads `XML` from its file, prepares the side table, reads and checks
  // the document, then runs its batch once on the open session `SQL` (never again after a
  // lost connection). Returns the status: "<IDH>;<CisloZakazky>;[<IDAdr>;]", "ERROR2 " +
  // the batch's code and message, "ERROR3 " + what the document lacks (nothing of the
  // batch sent), or "ERROR1 " + the message of any error. Never throws.
  std::string InsertXML(TSQL& SQL, platform::XmlDocument& XML, const std::string& SkladO,
                        const std::string& RadaDokO, const std::string& RadaTPV,
                        const std::string& MJEvidence);
};
