#include "db/proc_call.h"

#include <cstdio>

#include "db/sql_session.h"
#include "db/overloaded.h"

namespace {

std::string_view TrimBlanksAndControls(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

std::string DateTimeLiteral(db::DateTime value) {
  const db::DateTimeParts p = db::DecodeDateTime(value);
  char buf[40];
  std::snprintf(buf, sizeof buf, "'%04d%02d%02d %02d:%02d:%02d.%03d'", p.year, p.month, p.day, p.hour, p.minute,
                p.second, p.millisecond);
  return buf;
}

std::string VariantLiteral(const ProcVariant& v) {
  return std::visit(Overloaded{
                        [](std::monostate) -> std::string { return "NULL"; },
                        [](db::SqlNull) -> std::string { return "NULL"; },
                        [](std::int64_t i) { return std::to_string(i); },
                        [](std::uint64_t u) { return db::NQuotedStr(std::to_string(u)); },
                        [](double d) { return db::SQLrealToStr(d); },
                        [](bool b) -> std::string { return b ? "1" : "0"; },
                        [](VariantDateTime t) { return DateTimeLiteral(t.value); },
                        [](const std::string& s) { return db::NQuotedStr(s); },
                    },
                    v);
}

// The text of a name entry of ExecProcSQL3.
std::string NameText(const ProcValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* pv = std::get_if<ProcVariant>(&v)) {
    if (const auto* s = std::get_if<std::string>(pv)) return *s;
  }
  return ProcLiteral(v);
}

}  // namespace

std::string ProcLiteral(const ProcValue& v) {
  return std::visit(Overloaded{
                        [](std::int32_t i) { return std::to_string(i); },
                        [](std::int64_t i) { return std::to_string(i); },
                        [](bool b) -> std::string { return b ? "1" : "0"; },
                        [](long double d) { return db::SQLrealToStr(static_cast<double>(d)); },
                        [](const std::string& s) { return db::NQuotedStr(s); },
                        [](const ProcVariant& pv) { return VariantLiteral(pv); },
                    },
                    v);
}

std::string ProcStatement(std::string_view procName, const std::vector<std::string>& names,
                          const std::vector<ProcValue>& values, bool with_return_status) {
  std::string s = with_return_status ? "EXEC @ret=" : "EXEC ";
  s += procName;
  s += ' ';
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) s += ", ";
    if (i < names.size()) {
      const std::string_view name = TrimBlanksAndControls(names[i]);
      if (!name.empty()) {
        s += name;
        s += '=';
      }
    }
    s += ProcLiteral(values[i]);
  }
  return s;
}

int TSQL::ExecProcSQL2(std::string_view procName, const std::vector<std::string>& Par,
                       const std::vector<ProcValue>& Values, TSQLQuery* aSQLQuery) {
  if (aSQLQuery) {
    ExecSQL(ProcStatement(procName, Par, Values, false), aSQLQuery);
    return -1000;
  }
  auto query = CreateQuery();
  query->SQL() = {"DECLARE @ret integer", ProcStatement(procName, Par, Values, true), "SELECT @ret"};
  query->Open();
  const int result = query->Fields(0).AsInteger();
  query->Close();
  return result;
}

int TSQL::ExecProcSQL(std::string_view procName, const std::vector<ProcValue>& Values, TSQLQuery* aSQLQuery) {
  return ExecProcSQL2(procName, {}, Values, aSQLQuery);
}

int TSQL::ExecProcSQL3(std::string_view procName, const std::vector<ProcValue>& ParAndValue, TSQLQuery* aSQLQuery) {
  std::vector<std::string> names;
  std::vector<ProcValue> values;
  for (std::size_t i = 0; i + 1 < ParAndValue.size(); i += 2) {
    names.push_back(NameText(ParAndValue[i]));
    values.push_back(ParAndValue[i + 1]);
  }
  return ExecProcSQL2(procName, names, values, aSQLQuery);
}
