// Lookups in a table's description.

#include "engine/store/catalog.h"

namespace erpsim {

std::optional<std::size_t> TableMeta::column(std::string_view n) const {
  const std::string l = lower(n);
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (lower(columns[i].name) == l) return i;
  return std::nullopt;
}

int TableMeta::identity_column() const {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (columns[i].identity) return static_cast<int>(i);
  return -1;
}

}  // namespace erpsim
