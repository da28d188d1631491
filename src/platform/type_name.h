// The class name of an exception as error lines print it ("EMSError"), without namespaces.
#pragma once

#include <exception>
#include <string>

namespace platform {

std::string ExceptionClassName(const std::exception& e);

}  // namespace platform
