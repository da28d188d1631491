// The objects a check of the set-up asks about (db::kImportObjects) are those the import's
// batches use, with every right their statements need: a table added to the batch and
// forgotten there would pass the check and fail the import.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>

#include "db/erp_objects.h"
#include "support/golden_batches.h"

namespace {

// The ERP objects the golden batches name, with the rights their statements need.
std::map<std::string, unsigned> used_by_the_batches() {
  const std::regex use(R"(\b(from|join|into|update|delete|exec)\s+(?:@\w+\s*=\s*)?(?:dbo\.)?((?:Tab|GTAB|hp_)\w+))",
                       std::regex::icase);
  std::map<std::string, unsigned> used;
  for (const auto& file : std::filesystem::directory_iterator(testsupport::golden_batches())) {
    if (file.path().extension() != ".sql") continue;
    const std::string sql = testsupport::read_file(file.path());
    for (std::sregex_iterator m(sql.begin(), sql.end(), use), end; m != end; ++m) {
      std::string verb = (*m)[1].str().substr(0, 4);
      for (char& c : verb) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      const unsigned right = verb == "into"   ? db::kRightInsert
                             : verb == "upda" ? db::kRightUpdate
                             : verb == "dele" ? db::kRightDelete
                             : verb == "exec" ? db::kRightExecute
                                              : db::kRightSelect;
      used[(*m)[2].str()] |= right;
    }
  }
  return used;
}

TEST(ImportObjects, AreThoseTheBatchesUseWithTheRightsTheyNeed) {
  std::map<std::string, unsigned> used = used_by_the_batches();
  ASSERT_EQ(used.erase(std::string(db::kSideTable)), 1u);
  for (const db::ImportObject& o : db::kImportObjects) {
    SCOPED_TRACE(std::string(o.name));
    const auto it = used.find(std::string(o.name));
    ASSERT_NE(it, used.end()) << "no batch uses it";
    EXPECT_EQ(it->second & ~o.rights, 0u) << "a batch needs a right the list lacks";
    used.erase(it);
  }
  for (const auto& [name, rights] : used) ADD_FAILURE() << name << " is used by a batch and not listed";
}

}  // namespace
