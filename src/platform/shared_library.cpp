#include "platform/shared_library.h"

#include <dlfcn.h>
#include <link.h>

namespace platform {

bool SharedLibrary::load() {
  std::call_once(opened_, [this] {
    // Global, as if linked, unless asked otherwise: a library may look up symbols of those
    // it loads itself.
    const int binding = binding_ == Binding::Lazy ? RTLD_LAZY : RTLD_NOW;
    const int scope = scope_ == Scope::Global ? RTLD_GLOBAL : RTLD_LOCAL;
    handle_ = ::dlopen(file_.c_str(), binding | scope);
    if (!handle_) {
      const char* reason = ::dlerror();
      failure_ = reason ? reason : "the loader gives no reason";
    }
  });
  return handle_ != nullptr;
}

void* SharedLibrary::symbol(const char* name) {
  if (!load()) throw LibraryError("Cannot load " + file_ + ": " + failure_);
  void* address = ::dlsym(handle_, name);
  if (!address) throw LibraryError(file_ + " has no " + name);
  return address;
}

std::filesystem::path SharedLibrary::folder() {
  const link_map* map = nullptr;
  if (!load() || ::dlinfo(handle_, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr) return {};
  return std::filesystem::path(map->l_name).parent_path();
}

}  // namespace platform
