// The settings file's name and the section Quelvo reads; its keys are the run's
// (main/settings_keys.h).
#pragma once

#include <string_view>

namespace settings {

inline constexpr std::string_view kSettingsFileName = "Quelvo.ini";
inline constexpr std::string_view kSettingsSection = "Nastaveni";

}  // namespace settings
