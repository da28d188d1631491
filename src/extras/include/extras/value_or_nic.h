// A setting as a text that is never empty-handed, for programs that pass settings on as text.
#pragma once

#include <string>
#include <string_view>

#include "settings/settings_reader.h"

namespace extras {

// reader.find(section, key), or the text "NIC" (Czech for nothing) when there is no value.
// Throws what find throws.
std::string value_or_nic(settings::SettingsReader& reader, std::string_view section, std::string_view key);

}  // namespace extras
