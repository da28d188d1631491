// What this machine's name service says of a name that cannot exist. Without network (a
// machine offline, a network namespace of its own) it cannot be reached, and a lookup ends
// at once with no answer about the name: cases that expect an unknown host cannot run there.
#pragma once

#include <string>

namespace testsupport {

// A name that no name service knows (.invalid is reserved for such names).
inline const std::string kNoSuchHost = "no-such-host.invalid";

// True when the name service answers that kNoSuchHost has no address. Otherwise false, and
// says on standard output that `what` is not checked here, and why.
bool name_service_tells_unknown_hosts(const std::string& what);

}  // namespace testsupport
