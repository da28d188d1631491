#include "main/run_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/temp_files.h"

namespace {

using Keys = std::vector<std::pair<std::string, std::string>>;

// Every key with a value of its own, so that a value taken into another key's place shows.
const Keys kEveryKey = {{"Server", "erp-sql\\ERP,1533"}, {"Databaze", "ERP"},      {"Login", "quelvo"},
                        {"Password", "heslo"},            {"RadaTPV", "TPV"},       {"MJEvidence", "ks"},
                        {"Ovladac", "FreeTDS"},           {"Sklad", "001"},         {"RadaDok", "OBJ"},
                        {"Log", "quelvo.log"},            {"Sifrovani", "volitelne"}};

struct RunSettingsTest : ::testing::Test {
  testsupport::TempDir dir;

  // The settings a run of `action` takes from a file of `keys`, or the line that stops it.
  std::optional<app::ResultLine> read_settings(const Keys& keys, app::Action action, app::RunSettings& settings) {
    std::string text = "[Nastaveni]\r\n";
    for (const auto& [key, value] : keys) text += key + "=" + value + "\r\n";
    testsupport::write_file(dir / "Quelvo.ini", text);
    settings::SettingsReader reader(dir / "Quelvo.ini");
    std::optional<app::ResultLine> line = app::read_run_settings(reader, action, settings);
    if (!line && action == app::Action::NewOrder) line = app::check_import_keys(reader);
    return line;
  }
};

TEST_F(RunSettingsTest, EachKeyGivesItsOwnTypedValue) {
  app::RunSettings s;
  ASSERT_EQ(read_settings(kEveryKey, app::Action::NewOrder, s), std::nullopt);
  EXPECT_EQ(s.connection.server.text(), "erp-sql\\ERP,1533");
  ASSERT_TRUE(s.connection.server.address());
  EXPECT_EQ(s.connection.server.address()->host, "erp-sql");
  EXPECT_EQ(s.connection.server.address()->instance, "ERP");
  EXPECT_EQ(s.connection.server.address()->port, 1533);
  EXPECT_EQ(s.connection.database, "ERP");
  EXPECT_EQ(s.connection.user, "quelvo");
  EXPECT_EQ(s.connection.password, "heslo");
  EXPECT_EQ(s.driver, "FreeTDS");
  EXPECT_EQ(s.import.modification_series, "TPV");
  EXPECT_EQ(s.import.unit_of_measure, "ks");
  EXPECT_EQ(s.import.warehouse, "001");
  EXPECT_EQ(s.import.document_series, "OBJ");
}

// Empty and absent alike give the key's line; the import's own keys stop only the import,
// and the optional ones nothing.
TEST_F(RunSettingsTest, EmptyOrAbsentKeyGivesItsLineForTheActionsThatNeedIt) {
  const struct {
    const char* key;
    std::optional<app::Result> list, import;
  } cases[] = {
      {"Server", app::Result::ServerEmpty, app::Result::ServerEmpty},
      {"Databaze", app::Result::DatabaseEmpty, app::Result::DatabaseEmpty},
      {"Login", app::Result::LoginEmpty, app::Result::LoginEmpty},
      {"Password", app::Result::PasswordEmpty, app::Result::PasswordEmpty},
      {"RadaTPV", app::Result::ModificationSeriesEmpty, app::Result::ModificationSeriesEmpty},
      {"MJEvidence", app::Result::UnitOfMeasureEmpty, app::Result::UnitOfMeasureEmpty},
      {"Ovladac", std::nullopt, std::nullopt},
      {"Sklad", std::nullopt, app::Result::WarehouseEmpty},
      {"RadaDok", std::nullopt, app::Result::DocumentSeriesEmpty},
      {"Log", std::nullopt, std::nullopt},
      {"Sifrovani", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    Keys emptied = kEveryKey, absent;
    for (auto& [key, value] : emptied)
      if (key == c.key) value.clear();
    std::erase_if(absent = kEveryKey, [&](const auto& kv) { return kv.first == c.key; });
    for (const Keys& keys : {emptied, absent}) {
      for (const auto& [action, expected] : {std::pair{app::Action::Clients, c.list}, std::pair{app::Action::NewOrder, c.import}}) {
        app::RunSettings s;
        const std::optional<app::ResultLine> line = read_settings(keys, action, s);
        EXPECT_EQ(line ? std::optional(line->result) : std::nullopt, expected) << c.key << (keys.size() < kEveryKey.size() ? " absent" : " empty");
      }
    }
  }
}

// Nothing refused is taken: a run stops at the first key, in the table's order, whose empty
// value or unusable value it meets, the empty ones first.
TEST_F(RunSettingsTest, EmptyKeysComeBeforeRefusedValuesEachInTheTablesOrder) {
  Keys keys = kEveryKey;
  keys[3].second = std::string(129, 'p');  // Password, refused
  keys[1].second = std::string("E\0RP", 4);  // Databaze, refused
  app::RunSettings s;
  EXPECT_EQ(read_settings(keys, app::Action::Clients, s),
            (app::ResultLine{app::Result::SettingRefused, "Databaze: obsahuje znak NUL"}));
  keys[4].second.clear();  // RadaTPV, empty
  EXPECT_EQ(read_settings(keys, app::Action::Clients, s), (app::ResultLine{app::Result::ModificationSeriesEmpty, {}}));
}

// The encryption keys: the mode, then what the certificate's check takes, each refused with
// its reason where it cannot apply.
TEST_F(RunSettingsTest, EncryptionKeysAreTakenWhereTheyApplyAndRefusedWhereNot) {
  const std::string ca = (dir / "authority.pem").string();
  testsupport::write_file(ca, "Firma CA\n-----BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----\n");
  // The same certificate as Windows exports it by default (DER), and a key in place of it.
  const std::string der = (dir / "authority.cer").string();
  testsupport::write_file(der, std::string("\x30\x82\x01\x0a\x30\x81", 6));
  const std::string key = (dir / "authority.key").string();
  testsupport::write_file(key, "-----BEGIN PRIVATE KEY-----\nMIIE\n-----END PRIVATE KEY-----\n");
  using M = db::EncryptionMode;
  const struct {
    Keys keys;
    std::optional<std::string> refused;  // the line's detail
    M mode;
    std::string ca_file, name;
    bool trust;
  } cases[] = {
      {{}, std::nullopt, M::Optional, "", "", false},
      {{{"Sifrovani", "volitelne"}}, std::nullopt, M::Optional, "", "", false},
      {{{"Sifrovani", "Povinne"}}, std::nullopt, M::Mandatory, "", "", false},
      {{{"Sifrovani", "striktni"}, {"CertifikatCA", ca}, {"JmenoVCertifikatu", "erp.example.com"}},
       std::nullopt, M::Strict, ca, "erp.example.com", false},
      {{{"Sifrovani", "povinne"}, {"DuverovatCertifikatu", "ano"}}, std::nullopt, M::Mandatory, "", "", true},
      {{{"Sifrovani", "povinne"}, {"DuverovatCertifikatu", "ne"}}, std::nullopt, M::Mandatory, "", "", false},
      {{{"Sifrovani", "ano"}}, "Sifrovani: musí být volitelne, povinne nebo striktni", M::Optional, "", "", false},
      {{{"CertifikatCA", ca}}, "CertifikatCA: platí jen se Sifrovani=povinne nebo striktni", M::Optional, "", "", false},
      {{{"JmenoVCertifikatu", "erp"}}, "JmenoVCertifikatu: platí jen se Sifrovani=povinne nebo striktni", M::Optional,
       "", "", false},
      {{{"Sifrovani", "povinne"}, {"CertifikatCA", ca + ".missing"}},
       "CertifikatCA: soubor " + ca + ".missing neexistuje", M::Mandatory, "", "", false},
      {{{"Sifrovani", "povinne"}, {"CertifikatCA", der}},
       "CertifikatCA: soubor " + der + " neobsahuje certifikát ve formátu PEM", M::Mandatory, "", "", false},
      {{{"Sifrovani", "povinne"}, {"CertifikatCA", key}},
       "CertifikatCA: soubor " + key + " neobsahuje certifikát ve formátu PEM", M::Mandatory, "", "", false},
      {{{"Sifrovani", "striktni"}, {"DuverovatCertifikatu", "ano"}},
       "DuverovatCertifikatu: platí jen se Sifrovani=povinne", M::Strict, "", "", false},
      {{{"Sifrovani", "povinne"}, {"CertifikatCA", ca}, {"DuverovatCertifikatu", "ano"}},
       "DuverovatCertifikatu: nelze spojit s CertifikatCA ani JmenoVCertifikatu, které certifikát ověřují", M::Mandatory,
       ca, "", false},
      {{{"Sifrovani", "povinne"}, {"DuverovatCertifikatu", "snad"}}, "DuverovatCertifikatu: musí být ano nebo ne",
       M::Mandatory, "", "", false},
  };
  for (const auto& c : cases) {
    Keys keys = kEveryKey;
    keys.insert(keys.end(), c.keys.begin(), c.keys.end());
    app::RunSettings s;
    const std::optional<app::ResultLine> line = read_settings(keys, app::Action::Clients, s);
    const std::string what = c.keys.empty() ? "none" : c.keys.front().second;
    if (c.refused) {
      EXPECT_EQ(line, (app::ResultLine{app::Result::SettingRefused, *c.refused})) << what;
      continue;
    }
    ASSERT_EQ(line, std::nullopt) << what << ": " << line->detail;
    const db::EncryptionChoice& e = s.connection.encryption;
    EXPECT_EQ(e.mode, c.mode) << what;
    EXPECT_EQ(e.ca_file, c.ca_file) << what;
    EXPECT_EQ(e.certificate_name, c.name) << what;
    EXPECT_EQ(e.trust_server_certificate, c.trust) << what;
  }
}

}  // namespace
