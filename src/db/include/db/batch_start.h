// The statements that T-SQL takes only at the start of a batch.
#pragma once

#include <string_view>

namespace db {

// Whether the first statement of `sql` must start its batch, so that nothing may go ahead of
// it in the same batch: CREATE, ALTER or CREATE OR ALTER of a procedure, function, trigger or
// view, and CREATE DEFAULT, RULE or SCHEMA. Blanks and comments before it do not count.
bool must_start_batch(std::string_view sql);

}  // namespace db
