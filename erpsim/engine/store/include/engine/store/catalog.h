// What erpsim knows about the objects of its store: tables and views with their T-SQL column
// types (SQLite keeps only affinities), and stored procedures as parsed T-SQL.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/front/ast.h"

namespace erpsim {

struct ColumnMeta {
  std::string name;
  TypeInfo type;
  bool nullable = true;
  bool identity = false;
  const Expr* default_value = nullptr;  // owned by the creating batch's Program (kept in `source`)
};

struct TableMeta {
  int id = 0;
  std::string name;      // as created, without schema
  std::string sql_name;  // the SQLite name (temporary tables are made unique per session)
  bool is_view = false;
  bool temp = false;
  std::vector<ColumnMeta> columns;
  std::string primary_key_name;
  std::vector<std::string> primary_key;  // declared key columns
  std::vector<std::shared_ptr<const Program>> sources;  // keep default expressions alive
  std::optional<std::size_t> column(std::string_view name) const;
  int identity_column() const;  // -1 without one
};

struct ProcMeta {
  int id = 0;
  std::string name;
  std::shared_ptr<const Program> source;  // the batch that created it
  const CreateProcStmt* def = nullptr;
};

struct Catalog {
  std::map<std::string, std::shared_ptr<TableMeta>> objects;  // tables and views, by lower-case name
  std::map<std::string, std::shared_ptr<ProcMeta>> procs;
  int next_id = 245575913;  // object ids look like SQL Server's
};

}  // namespace erpsim
