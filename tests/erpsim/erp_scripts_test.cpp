// The ERP scripts compiled into erpsim must be the .sql files byte for byte: the build step
// passes them through CMake, which is quick to eat semicolons, backslashes or brackets.
#include "erp/scripts.h"

#include <gtest/gtest.h>

#include "support/process.h"

namespace {

TEST(ErpScripts, EmbeddedTextsAreTheSqlFilesUnchanged) {
  const std::filesystem::path dir = std::filesystem::path(TESTS_DIR) / ".." / "erpsim" / "erp";
  EXPECT_EQ(erpsim::erp_schema_script(), testsupport::read_file(dir / "schema.sql"));
  EXPECT_EQ(erpsim::erp_demo_script(), testsupport::read_file(dir / "demo.sql"));
}

}  // namespace
