// Parses a T-SQL batch of erpsim's subset into statements and flat code.
#pragma once

#include <memory>
#include <string_view>

#include "engine/ast.h"

namespace erpsim {

// Parses and checks a whole batch (or a procedure body): syntax, declared variables, labels.
// Throws SqlError with compile_time set; the batch must then not run at all.
std::shared_ptr<Program> parse_batch(std::string_view sql);

}  // namespace erpsim
