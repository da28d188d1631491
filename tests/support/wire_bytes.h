// What tests look for in the bytes a relay saw: a password in every form a LOGIN7 packet
// can carry it, and text as TDS sends it. Test infrastructure only.
#pragma once

#include <string>
#include <vector>

#include "support/tcp_relay.h"

namespace testsupport {

// UTF-16LE of an ASCII text, as TDS sends SQL and names.
std::string utf16le(const std::string& ascii);

// The forms of an ASCII password in a login: UTF-16LE scrambled as TDS scrambles it
// (each byte's halves swapped, then XOR 0xA5), plain UTF-16LE, and its own bytes.
std::vector<std::string> password_forms(const std::string& ascii_password);

// Every byte that went from the client to the server, in order.
std::string client_bytes(const std::vector<Exchange>& exchanges);

// The first form of `password` found in `bytes`, or "" when none is there.
std::string password_form_in(const std::string& bytes, const std::string& password);

}  // namespace testsupport
