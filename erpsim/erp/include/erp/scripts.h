// The ERP database's T-SQL scripts, compiled into the binary so that erpsim never reads the
// source tree at run time. Each text is the whole script as written in erpsim/erp/*.sql:
// batches separated by lines holding only GO (the caller splits them, as SQL Server's tools do).
#pragma once

#include <string_view>

namespace erpsim {

// Tables, views and stored procedures of the ERP database (schema.sql). Static storage.
std::string_view erp_schema_script();
// Demo rows for `--demo` (demo.sql); runs after the schema script. Static storage.
std::string_view erp_demo_script();

}  // namespace erpsim
