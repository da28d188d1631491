// The message text of RAISERROR and FORMATMESSAGE: placeholders like printf's,
// "% [flags] [width] [.precision] [h | l | I64] type", filled in from the arguments in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/values/types.h"

namespace erpsim {

struct MessageArgument {
  Value value;  // monostate for NULL, written "(null)"
  TypeInfo type;
};

// The message `format` makes of `args`, at most 2,047 characters (a longer one is cut to 2,044
// and "..."). Throws SqlError as SQL Server refuses: 2747 for more than 20 arguments, 2748 for
// an argument of a type no placeholder takes, 2786 for one its placeholder does not
// take, 2787 for a placeholder that is none.
std::string format_message(std::string_view format, const std::vector<MessageArgument>& args);

}  // namespace erpsim
