// The rights erpsim's login lacks (--deny). The login holds every other right, as the owner of
// the database does; a denial takes one away as T-SQL's DENY would: the login's own
// statements that need it fail, and HAS_PERMS_BY_NAME answers 0 for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace erpsim {

struct Denial {
  enum class On { Database, Schema, Object };
  std::string permission;  // upper case, words separated by one blank: "SELECT", "CREATE TABLE"
  On on = On::Database;
  std::string name;  // lower case, without brackets or schema: the object's or the schema's; empty for the database
};

// Reads a denial written as the permission clause of DENY: "CREATE TABLE", "SELECT ON
// dbo.hvw_X", "EXECUTE ON OBJECT::hp_X", "ALTER ON SCHEMA::dbo" (any case). Throws
// std::invalid_argument naming what is wrong.
Denial parse_denial(std::string_view text);

class Permissions {
 public:
  void deny(Denial denial) { denials_.push_back(std::move(denial)); }
  // Whether `permission` (upper case) is denied on the database, on the schema `name` or on
  // the object `name` of schema dbo (lower case); a denial on the schema covers its objects.
  bool denied(Denial::On on, std::string_view name, std::string_view permission) const;

 private:
  std::vector<Denial> denials_;
};

}  // namespace erpsim
