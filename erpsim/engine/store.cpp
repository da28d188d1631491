#include "engine/engine.h"

#include <stdexcept>

namespace erpsim {

std::unique_ptr<Store> open_store(const StoreOptions&) { throw std::runtime_error("store not built yet"); }

}  // namespace erpsim
