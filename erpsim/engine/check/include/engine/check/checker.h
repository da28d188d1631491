// The checks SQL Server makes when it compiles a batch, before anything of it runs.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/front/ast.h"
#include "engine/translate/translator.h"

namespace erpsim {

// What a piece of code is: RETURN gives a status only in a procedure.
enum class CodeUnit { Batch, Procedure };

// Checks `statements` (a batch or a procedure body; `declared`: its parameters, lower case):
// variables declared before use and once only, GOTO labels declared once, existing and not
// inside a TRY or CATCH block the GOTO is outside of, RETURN with a value only in a procedure.
// Throws SqlError with compile_time set.
void check_batch(const std::vector<StmtP>& statements, std::set<std::string> declared, CodeUnit unit);

// Resolves the columns of every statement of a batch against the tables that exist when it
// starts, as SQL Server compiles it: an unknown column of one of them throws SqlError 207
// with compile_time set. Statements on tables that do not exist yet (deferred name
// resolution) are left to be checked when they run. `env` answers as the running batch
// will; its store must be locked by the caller.
void check_columns(const std::vector<StmtP>& statements, const TranslateEnv& env);

}  // namespace erpsim
