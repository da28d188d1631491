#include "work/setup_check.h"

#include "db/sql_literals.h"

namespace work {

namespace {

// The statement's columns, in the order it is read back.
class Columns {
 public:
  Columns& add(std::string_view expression) {
    text_ += (text_.empty() ? "SELECT " : ", ") + std::string(expression);
    return *this;
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

std::string quoted(std::string_view text) { return db::n_quoted(std::string(text)); }

std::string has_right(std::string_view object, std::string_view right) {
  return "HAS_PERMS_BY_NAME(" + quoted("dbo." + std::string(object)) + ", N'OBJECT', " + quoted(right) + ")";
}

std::string object_id(std::string_view object, db::ImportObject::Kind kind) {
  return "OBJECT_ID(" + quoted("dbo." + std::string(object)) +
         (kind == db::ImportObject::Kind::Table ? ", N'U')" : ", N'P')");
}

// The rights of `rights`, each a column of its HAS_PERMS_BY_NAME on `object`.
void add_rights(Columns& columns, std::string_view object, unsigned rights) {
  for (std::size_t i = 0; i < db::kRightNames.size(); ++i)
    if (rights & (1u << i)) columns.add(has_right(object, db::kRightNames[i]));
}

std::string statement(std::span<const std::string_view> views) {
  Columns c;
  c.add("CONVERT(nvarchar(128), SERVERPROPERTY(N'ServerName'))")
      .add("CONVERT(nvarchar(128), SERVERPROPERTY(N'ProductVersion'))")
      .add("CONVERT(nvarchar(128), SERVERPROPERTY(N'Edition'))")
      .add("DB_NAME()")
      .add("SUSER_SNAME()");
  for (std::string_view view : views) c.add("OBJECT_ID(" + quoted("dbo." + std::string(view)) + ")");
  for (const db::ImportObject& o : db::kImportObjects) {
    c.add(object_id(o.name, o.kind));
    add_rights(c, o.name, o.rights);
  }
  c.add(object_id(db::kSideTable, db::ImportObject::Kind::Table));
  for (std::string_view column : db::kSideTableColumns)
    c.add("COLUMNPROPERTY(" + object_id(db::kSideTable, db::ImportObject::Kind::Table) + ", " + quoted(column) +
          ", N'AllowsNull')");
  add_rights(c, db::kSideTable, db::kSideTableRights);
  c.add(has_right(db::kSideTable, "ALTER"))
      .add("HAS_PERMS_BY_NAME(DB_NAME(), N'DATABASE', N'CREATE TABLE')")
      .add("HAS_PERMS_BY_NAME(N'dbo', N'SCHEMA', N'ALTER')");
  return c.text();
}

// Reads the statement's columns in their order.
class Reader {
 public:
  explicit Reader(const db::Query& query) : query_(query) {}
  std::string text() { return query_.field(next_++).as_string(); }
  bool present() { return !query_.field(next_++).is_null(); }
  // A right held: HAS_PERMS_BY_NAME's 1 (NULL, for an object that is missing, is none).
  bool held() {
    const db::Field f = query_.field(next_++);
    return !f.is_null() && f.as_int64() == 1;
  }
  // The flags of `rights` that the login lacks.
  unsigned missing(unsigned rights) {
    unsigned lacking = 0;
    for (std::size_t i = 0; i < db::kRightNames.size(); ++i)
      if ((rights & (1u << i)) && !held()) lacking |= 1u << i;
    return lacking;
  }

 private:
  const db::Query& query_;
  int next_ = 0;
};

}  // namespace

DatabaseState check_database(db::Session& session, std::span<const std::string_view> views) {
  auto query = session.create_query();
  query->set_text(statement(views));
  query->open();
  Reader read(*query);
  DatabaseState state;
  state.identity = {read.text(), read.text(), read.text(), read.text(), read.text()};
  for (std::size_t i = 0; i < views.size(); ++i) state.views.push_back(read.present());
  for (const db::ImportObject& o : db::kImportObjects) {
    ObjectState& object = state.objects.emplace_back();
    object.object = &o;
    object.exists = read.present();
    object.missing_rights = read.missing(o.rights);
  }
  SideTableState& side = state.side_table;
  side.exists = read.present();
  for (std::size_t i = 0; i < db::kSideTableColumns.size(); ++i)
    if (!read.present()) side.lacks_columns = side.exists;
  side.missing_rights = read.missing(db::kSideTableRights);
  side.may_alter = read.held();
  const bool create_table = read.held();
  const bool alter_schema = read.held();
  side.may_create = create_table && alter_schema;
  return state;
}

ViewState check_view(db::Session& session, std::string_view view) {
  ViewState state;
  try {
    auto query = session.create_query();
    // The first result set of a batch: FreeTDS passes over a later one without rows.
    query->set_text("select top 0 * From " + std::string(view));
    query->open();
    state.readable = true;
    state.columns = query->columns().size();
  } catch (const db::SessionOpenError&) {
    throw;
  } catch (const db::DatabaseError& e) {
    state.error = e.what();
  }
  return state;
}

}  // namespace work
