// The few functions of the contract between the protocol layer and the engine.

#include "engine/engine.h"

namespace erpsim {

std::string type_name(SqlType t) {
  switch (t) {
    case SqlType::TinyInt: return "tinyint";
    case SqlType::SmallInt: return "smallint";
    case SqlType::Int: return "int";
    case SqlType::BigInt: return "bigint";
    case SqlType::Bit: return "bit";
    case SqlType::Real: return "real";
    case SqlType::Float: return "float";
    case SqlType::Decimal: return "numeric";
    case SqlType::Money: return "money";
    case SqlType::SmallMoney: return "smallmoney";
    case SqlType::DateTime: return "datetime";
    case SqlType::SmallDateTime: return "smalldatetime";
    case SqlType::DateTime2: return "datetime2";
    case SqlType::Date: return "date";
    case SqlType::Time: return "time";
    case SqlType::Char: return "char";
    case SqlType::VarChar: return "varchar";
    case SqlType::NChar: return "nchar";
    case SqlType::NVarChar: return "nvarchar";
    case SqlType::VarBinary: return "varbinary";
    case SqlType::UniqueIdentifier: return "uniqueidentifier";
  }
  return "?";
}

ServerError::ServerError(int number_, std::string text, int severity_, int state_)
    : std::runtime_error(std::move(text)), number(number_), severity(severity_), state(state_) {}

ServerError unsupported_error(std::string_view construct, int line) {
  return ServerError(156, "erpsim does not support " + std::string(construct) + " (line " + std::to_string(line) + ")");
}

}  // namespace erpsim
