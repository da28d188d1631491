// Shared libraries loaded when a run first needs them, not at start: a run that never
// reaches the database pays nothing for its libraries.
#pragma once

#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>

namespace platform {

// A library or one of its symbols is missing; the message names it and the system's reason.
class LibraryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One library, opened on the first symbol() and kept until the process ends (unloading
// libraries that registered exit handlers of their own is unsafe). Thread-safe. A library
// that failed to open is not tried again.
class SharedLibrary {
 public:
  // How the library's own references to the libraries it needs are bound.
  enum class Binding {
    Now,   // at load: a broken installation fails the load, with a message
    Lazy,  // at first call: cheaper for a large library, but a missing function then ends
           // the process in the loader
  };

  // Who may bind to the library's symbols.
  enum class Scope {
    Global,  // every library loaded later, as if the program were linked with it
    Local,   // only the library and those it needs: its many symbols do not lengthen the
             // search for every symbol of libraries loaded after it
  };

  // `file` as the system's loader takes it, e.g. "libodbc.so.2".
  explicit SharedLibrary(std::string file, Binding binding = Binding::Now, Scope scope = Scope::Global)
      : file_(std::move(file)), binding_(binding), scope_(scope) {}
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // Opens the library if that was not tried yet; false when it cannot be opened (failure()
  // gives the loader's reason).
  bool load();
  const std::string& failure() const { return failure_; }

  // The address of `name`. Throws LibraryError when the library cannot be loaded or lacks it.
  void* symbol(const char* name);

  // The folder the opened library was found in; empty when it is not open.
  std::filesystem::path folder();

  // The function `name` as a pointer of type F.
  template <class F>
  F function(const char* name) {
    return reinterpret_cast<F>(symbol(name));
  }

 private:
  std::string file_;
  Binding binding_;
  Scope scope_;
  std::once_flag opened_;
  void* handle_ = nullptr;  // null when opening failed, and failure_ says why
  std::string failure_;
};

}  // namespace platform
