// The operator's manual's script of the login's rights grants what the program uses, and
// nothing else: a view, table or procedure added to the program and forgotten in the script
// would leave a newly set-up login failing where the manual promised it would not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "db/erp_objects.h"
#include "main/action.h"

namespace {

// "SELECT, INSERT", as a GRANT names the rights of `flags`.
std::string right_names(unsigned flags) {
  std::string names;
  for (std::size_t i = 0; i < db::kRightNames.size(); ++i) {
    if ((flags & (1u << i)) == 0) continue;
    if (!names.empty()) names += ", ";
    names += db::kRightNames[i];
  }
  return names;
}

// Each object the program uses, with the rights the login needs on it.
std::map<std::string, std::string> rights_the_program_needs() {
  std::map<std::string, std::string> needed;
  for (std::string_view view : app::exported_views()) needed[std::string(view)] = right_names(db::kRightSelect);
  for (const db::ImportObject& o : db::kImportObjects) needed[std::string(o.name)] = right_names(o.rights);
  needed[std::string(db::kSideTable)] = right_names(db::kSideTableRights);
  return needed;
}

// The script's lines "GRANT <rights> ON dbo.<object> TO quelvo;".
std::map<std::string, std::string> rights_the_manual_grants() {
  std::ifstream manual(std::filesystem::path(TESTS_DIR) / ".." / "docs" / "operators-manual.md", std::ios::binary);
  const std::regex grant(R"(GRANT ([A-Z, ]+) ON dbo\.(\w+) TO quelvo;\r?)");
  std::map<std::string, std::string> granted;
  std::smatch m;
  for (std::string line; std::getline(manual, line);) {
    if (!std::regex_match(line, m, grant)) continue;
    EXPECT_TRUE(granted.emplace(m[2].str(), m[1].str()).second) << "granted twice: " << m[2];
  }
  return granted;
}

TEST(LoginRights, TheManualGrantsWhatTheProgramUses) {
  const std::map<std::string, std::string> granted = rights_the_manual_grants();
  ASSERT_FALSE(granted.empty()) << "the manual's script of rights is not found";
  EXPECT_EQ(granted, rights_the_program_needs());
}

}  // namespace
