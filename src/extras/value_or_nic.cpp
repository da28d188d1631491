#include "extras/value_or_nic.h"

namespace extras {

std::string value_or_nic(settings::SettingsReader& reader, std::string_view section, std::string_view key) {
  return reader.find(section, key).value_or("NIC");
}

}  // namespace extras
