// The values of Quelvo.ini that decide what is sent, checked before anything is: a value
// that would reach the server other than as written is refused with a line naming its key,
// instead of arriving cut or changed (a NUL ended a batch early) or changing the connection
// string (a driver name with ";" adds attributes of its own).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "main/action.h"
#include "main/result_lines.h"
#include "settings/settings_reader.h"

namespace app {

// Why `value` of `key` cannot be used; nothing when it can. An empty value passes: its own
// line (codes 11 to 16, 111, 112) reports it where the run reads it.
std::optional<std::string> unusable_value_reason(std::string_view key, std::string_view value);

// The first unusable value among the keys `action` reads (Sklad and RadaDok only for
// new-order), as its line; nothing when all can be used. Throws what the reader throws.
std::optional<ResultLine> check_settings(settings::SettingsReader& reader, Action action);

}  // namespace app
