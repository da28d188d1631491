// Batches with the results SQL Server documents for them (sqlserver_cases/*.cases, see its
// README), run on erpsim: where erpsim computes or refuses differently, a case fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "erpsim/engine_recorder.h"

namespace {

struct Case {
  std::string name;  // file and title, as a test name
  std::string batch;  // batches, a line GO between two
  std::vector<std::string> rows, types, messages;
  std::string refused;  // a construct erpsim must refuse by name
  std::string cited;    // the comment lines under the title: the documentation it rests on
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::string test_name(const std::string& file, const std::string& title) {
  std::string n = file + "_";
  for (char c : title) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return n;
}

std::vector<Case> load_cases() {
  std::vector<Case> cases;
  const auto dir = std::filesystem::path(TESTS_DIR) / "erpsim" / "sqlserver_cases";
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().extension() == ".cases") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    std::ifstream in(file);
    std::string line;
    bool in_case = false;  // the file's own comment lines before its first case belong to none
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind("== ", 0) == 0) {
        cases.push_back(Case{test_name(file.stem().string(), line.substr(3)), "", {}, {}, {}, "", ""});
        in_case = true;
      } else if (!in_case) {
        continue;
      } else if ((line.empty() || line[0] == '#') && cases.back().batch.empty()) {
        if (!line.empty()) cases.back().cited += line.substr(1) + "\n";
      } else if (line.rfind("=> ", 0) == 0) {
        Case& c = cases.back();
        const std::string what = line.substr(3, line.find(' ', 3) - 3), value = line.substr(3 + what.size() + 1);
        if (what == "row") c.rows.push_back(value);
        else if (what == "type") c.types.push_back(value);
        else if (what == "msg") c.messages.push_back(value);
        else if (what == "refused") c.refused = value;
        else ADD_FAILURE() << file << ": unknown expectation " << line;
      } else if (!line.empty()) {
        cases.back().batch += line + "\r\n";
      }
    }
  }
  return cases;
}

// A column's type as the cases write it: its name with the precision and scale, or the
// length, that it declares.
std::string type_text(const erpsim::ColumnInfo& c) {
  using erpsim::SqlType;
  const std::string name = erpsim::type_name(c.type);
  switch (c.type) {
    case SqlType::Decimal: return name + "(" + std::to_string(c.precision) + "," + std::to_string(c.scale) + ")";
    case SqlType::DateTime2:
    case SqlType::Time: return name + "(" + std::to_string(c.scale) + ")";
    case SqlType::Char:
    case SqlType::VarChar:
    case SqlType::NChar:
    case SqlType::NVarChar:
    case SqlType::VarBinary: return name + "(" + (c.max_length ? std::string("max") : std::to_string(c.length)) + ")";
    default: return name;
  }
}

// A float as SQL Server shows it: the shortest text that reads back as the same value (real
// as the 4-byte value it is).
std::string float_text(const std::string& recorded, erpsim::SqlType type) {
  if (recorded == "NULL") return recorded;
  const double d = std::stod(recorded);
  char buf[64];
  const auto end = type == erpsim::SqlType::Real ? std::to_chars(buf, buf + sizeof buf, static_cast<float>(d)).ptr
                                                 : std::to_chars(buf, buf + sizeof buf, d).ptr;
  return std::string(buf, end);
}

// erpsim keeps datetime and smalldatetime to 100 ns in its rows; SQL Server shows datetime to
// milliseconds, smalldatetime to seconds.
std::vector<std::string> shown_rows(const enginetest::Recorded& r) {
  std::vector<std::string> out;
  for (std::size_t s = 0; s < r.rows.size(); ++s)
    for (const std::string& row : r.rows[s]) {
      std::string shown, rest = row + "|";
      for (std::size_t i = 0; !rest.empty(); ++i) {
        std::string v = rest.substr(0, rest.find('|'));
        rest.erase(0, v.size() + 1);
        const erpsim::SqlType type = i < r.sets[s].size() ? r.sets[s][i].type : erpsim::SqlType::VarChar;
        if (type == erpsim::SqlType::DateTime && v.size() > 23) v.resize(23);
        if (type == erpsim::SqlType::SmallDateTime && v.size() > 19) v.resize(19);
        if (type == erpsim::SqlType::Float || type == erpsim::SqlType::Real) v = float_text(v, type);
        shown += (i ? "|" : "") + v;
      }
      out.push_back(shown);
    }
  return out;
}

class SqlServerCases : public ::testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { engine_ = std::make_unique<enginetest::Engine>(); }
  static void TearDownTestSuite() { engine_.reset(); }
  static std::unique_ptr<enginetest::Engine> engine_;
};

std::unique_ptr<enginetest::Engine> SqlServerCases::engine_;

// Runs the case's batches in order on one connection, as one record.
enginetest::Recorded run_batches(enginetest::Engine& e, const std::string& text) {
  enginetest::Recorded all;
  std::string batch;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line != "GO\r" && line != "GO") {
      batch += line + "\n";
      if (lines.peek() != EOF) continue;
    }
    const enginetest::Recorded r = e.run(batch);
    batch.clear();
    all.sets.insert(all.sets.end(), r.sets.begin(), r.sets.end());
    all.rows.insert(all.rows.end(), r.rows.begin(), r.rows.end());
    all.messages.insert(all.messages.end(), r.messages.begin(), r.messages.end());
  }
  return all;
}

TEST_P(SqlServerCases, ErpsimAnswersAsSqlServer) {
  const Case& c = GetParam();
  SCOPED_TRACE("SQL Server's documentation:\n" + c.cited);
  enginetest::Engine& e = *engine_;
  e.session = e.another_session();  // temporary tables of earlier cases are gone
  const enginetest::Recorded r = run_batches(e, c.batch);
  std::vector<std::string> messages;
  for (const auto& m : r.messages) messages.push_back(std::to_string(m.number) + ": " + m.text);
  if (!c.refused.empty()) {
    ASSERT_EQ(messages.size(), 1u) << c.batch;
    EXPECT_EQ(messages[0].rfind("156: erpsim does not support " + c.refused, 0), 0u) << messages[0];
    return;
  }
  EXPECT_EQ(messages, c.messages) << c.batch;
  EXPECT_EQ(shown_rows(r), c.rows) << c.batch;
  if (!c.types.empty()) {
    std::vector<std::string> types;
    for (const auto& set : r.sets) {
      std::string t;
      for (const auto& col : set) t += (t.empty() ? "" : "|") + type_text(col);
      types.push_back(t);
    }
    EXPECT_EQ(types, c.types) << c.batch;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SqlServerCases, ::testing::ValuesIn(load_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

}  // namespace
