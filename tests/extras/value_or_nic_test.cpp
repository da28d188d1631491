#include "extras/value_or_nic.h"

#include <gtest/gtest.h>

#include "support/process.h"

namespace {

TEST(ValueOrNic, GivesTheValueOrTheTextNic) {
  testsupport::TempDir dir;
  testsupport::write_file(dir / "Quelvo.ini", "[Nastaveni]\r\nServer=db1\r\nLogin=\r\n");
  settings::SettingsReader reader(dir / "Quelvo.ini");
  EXPECT_EQ(extras::value_or_nic(reader, "Nastaveni", "Server"), "db1");
  EXPECT_EQ(extras::value_or_nic(reader, "Nastaveni", "Login"), "");
  EXPECT_EQ(extras::value_or_nic(reader, "Nastaveni", "Databaze"), "NIC");
  EXPECT_EQ(extras::value_or_nic(reader, "Jine", "Server"), "NIC");
}

}  // namespace
