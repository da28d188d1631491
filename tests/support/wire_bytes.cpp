#include "support/wire_bytes.h"

namespace testsupport {

std::string utf16le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

std::vector<std::string> password_forms(const std::string& ascii_password) {
  const std::string wide = utf16le(ascii_password);
  std::string scrambled;
  for (unsigned char b : wide) scrambled += static_cast<char>((((b << 4) | (b >> 4)) & 0xFF) ^ 0xA5);
  return {scrambled, wide, ascii_password};
}

std::string client_bytes(const std::vector<Exchange>& exchanges) {
  std::string bytes;
  for (const Exchange& run : exchanges) {
    if (run.direction == Direction::ClientToServer) bytes += run.bytes;
  }
  return bytes;
}

std::string password_form_in(const std::string& bytes, const std::string& password) {
  const char* names[] = {"scrambled UTF-16LE", "UTF-16LE", "plain"};
  const std::vector<std::string> forms = password_forms(password);
  for (std::size_t i = 0; i < forms.size(); ++i) {
    if (bytes.find(forms[i]) != std::string::npos) return names[i];
  }
  return "";
}

}  // namespace testsupport
