#include "main/result_lines.h"

#include <string_view>

#include "work/sql_item.h"

namespace {

std::string_view catalogue_text(int code) {
  switch (code) {
    case 1: return "Špatně zadána hodnota parametru t";
    case 2: return "Soubor XML dávky nebyl nalezen";
    case 3: return "Špatně zadán parametr action";
    case 4: return "Špatně zadán parametr čas t";
    case 5: return "Špatně zadán parametr file pro XML dávku";
    case 10: return "Nebyl nalezen soubor Quelvo.ini";
    case 11: return "V Quelvo.ini souboru nebyl zadán název serveru";
    case 12: return "V Quelvo.ini souboru nebyl zadán název databáze";
    case 13: return "V Quelvo.ini souboru nebylo zadáno logovací jméno";
    case 14: return "V Quelvo.ini souboru nebylo zadáno heslo pro logování";
    case 15: return "V Quelvo.ini souboru nebyla zadána řada pro import zakázkových modifikací";
    case 16: return "V Quelvo.ini souboru nebyla zadána MJ evidence pro založení nového finálu";
    case 20: return "Nespecifikovaná chyba připojení";
    case 21: return "Chybný název serveru v Quelvo.ini";
    case 22:
      return "Přihlašování k serveru bylo přerušeno kvůli zpoždění při přihlašování. "
             "Nejspíše je chybně zadáno jméno serveru v Quelvo.ini";
    case 23: return "Chybně zadané přihlašovací jméno nebo heslo v Quelvo.ini";
    case 24: return "Chybný název databáze v Quelvo.ini";
    case 30: return "Chyba v kódování výstupu";
    case 100: return "Načtení XML dávky se nezdařilo";
    case 111: return "V Quelvo.ini souboru nebyl zadán sklad pro ukládání objednávek";
    case 112: return "V Quelvo.ini souboru nebyla zadána řada dokladu pro ukládání objednávek";
    case 121: return "Chyba při insertování hlavičky objednávky, ";
    case 122: return "Chyba při insertování položky objednávky, ";
    case 123: return "Chyba při výpočtu cen na dokladu objednávky";
    case 124: return "Chyba při update hlavičky objednávky";
    case 125: return "Chyba při ukládání nové organizace";
    case 126: return "Chyba při update položky objednávky";
    default: return {};
  }
}

}  // namespace

std::string Chyba(int Cislo, std::string_view S) {
  std::string line = "ERROR;" + std::to_string(Cislo) + ";";
  line += catalogue_text(Cislo);
  if (Cislo == 121 || Cislo == 122)
    line += S;
  else if (Cislo == kImportRejected || Cislo == kOtherError)
    line += TSQLItem::TextNaCSVText(S);
  return line;
}

std::string HN_OK(std::string_view S) { return "OK;" + std::string(S); }

bool NajdiRetezec(std::string_view R, std::string_view H) { return R.find(H) != std::string_view::npos; }
