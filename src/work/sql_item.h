// The worker of a run: list export and order import.
#pragma once

#include <string>
#include <string_view>

class TSQLItem {
 public:
  // A copy of `S` safe inside one ";"-separated line: LF becomes a blank, CR and ";" become
  // ",". The length in characters is kept; nothing else changes.
  static std::string TextNaCSVText(std::string_view S);
};
