#include "work/sql_item.h"

std::string TSQLItem::TextNaCSVText(std::string_view S) {
  std::string out(S);
  for (char& c : out) {
    if (c == '\n')
      c = ' ';
    else if (c == '\r' || c == ';')
      c = ',';
  }
  return out;
}
