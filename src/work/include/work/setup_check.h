// A look at what the actions need of the server and of the ERP database, that writes
// nothing and creates nothing: the server and the login, each view a list action exports,
// each object the import uses with the login's rights on it, and the import's side table.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/erp_objects.h"
#include "db/session.h"

namespace work {

// Who and where the session is, as the server tells it.
struct ServerIdentity {
  std::string server;   // the server's name
  std::string version;  // "16.0.1000.6"
  std::string edition;  // "Developer Edition (64-bit)"
  std::string database;
  std::string login;
};

struct ObjectState {
  const db::ImportObject* object = nullptr;
  bool exists = false;
  unsigned missing_rights = 0;  // of object->rights, those the login lacks (db::kRight... flags)
};

struct SideTableState {
  bool exists = false;
  bool lacks_columns = false;   // exists, and the import will add the columns it lacks
  unsigned missing_rights = 0;  // of db::kSideTableRights
  bool may_alter = false;       // ALTER on the table, to add the columns it lacks
  bool may_create = false;      // CREATE TABLE in the database and ALTER on schema dbo
};

struct DatabaseState {
  ServerIdentity identity;
  std::vector<bool> views;  // of the views asked about, whether each exists in schema dbo
  std::vector<ObjectState> objects;  // as db::kImportObjects lists them
  SideTableState side_table;
};

// One statement, which reads no row of the ERP: the server, the login, which of `views`
// exist (as an export looks for its view), the import's objects and side table. Throws
// db::DatabaseError (db::SessionOpenError when the session options, which travel with the
// session's first statement, fail).
DatabaseState check_database(db::Session& session, std::span<const std::string_view> views);

struct ViewState {
  bool readable = false;
  std::size_t columns = 0;  // readable
  std::string error;        // not readable: the server's message
};

// Whether the login can read `view`, which exists: its columns, and no row. Throws
// db::SessionOpenError only.
ViewState check_view(db::Session& session, std::string_view view);

}  // namespace work
