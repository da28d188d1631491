#include "engine/run/permissions.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "engine/run/session_internal.h"

namespace erpsim {

namespace {

// The words of `text`, upper case, separated by one blank.
std::string words(std::string_view text) {
  std::string out;
  bool blank = false;
  for (char c : text) {
    if (std::isspace(static_cast<unsigned char>(c))) {
      blank = !out.empty();
      continue;
    }
    if (blank) out += ' ';
    blank = false;
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(" \t") - first + 1));
}

// The object of schema dbo that `text` names ("hp_X", "dbo.hp_X", "[dbo].[hp_X]"), lower case.
std::string object_name(const std::string& text) {
  const Name parts = parse_object_text(text);
  if (parts.size() > 2 || parts.back().empty() || (parts.size() == 2 && lower(parts[0]) != "dbo"))
    throw std::invalid_argument("'" + text + "' names no object of schema dbo");
  return lower(parts.back());
}

}  // namespace

Denial parse_denial(std::string_view text) {
  Denial d;
  // Blanks around, so that " ON " is found also where the text starts or ends with it.
  const std::string original = " " + trimmed(text) + " ";
  auto blank = [&](std::size_t i) { return std::isspace(static_cast<unsigned char>(original[i])) != 0; };
  std::size_t on = std::string::npos;
  for (std::size_t i = 0; i + 3 < original.size() && on == std::string::npos; ++i) {
    if (blank(i) && std::toupper(static_cast<unsigned char>(original[i + 1])) == 'O' &&
        std::toupper(static_cast<unsigned char>(original[i + 2])) == 'N' && blank(i + 3))
      on = i;
  }
  d.permission = words(std::string_view(original).substr(0, on));
  if (d.permission.empty()) throw std::invalid_argument("a denial names a permission: '" + std::string(text) + "'");
  if (on == std::string::npos) return d;
  std::string target = trimmed(std::string_view(original).substr(on + 4));
  const std::size_t scope = target.find("::");
  const std::string kind = scope == std::string::npos ? "OBJECT" : words(std::string_view(target).substr(0, scope));
  if (scope != std::string::npos) target = trimmed(std::string_view(target).substr(scope + 2));
  if (target.empty()) throw std::invalid_argument("a denial ON names what it is on: '" + std::string(text) + "'");
  if (kind == "SCHEMA") {
    d.on = Denial::On::Schema;
    d.name = lower(parse_object_text(target).back());
  } else if (kind == "OBJECT") {
    d.on = Denial::On::Object;
    d.name = object_name(target);
  } else {
    throw std::invalid_argument("a denial is on a schema or an object, not on " + kind);
  }
  return d;
}

bool Permissions::denied(Denial::On on, std::string_view name, std::string_view permission) const {
  return std::any_of(denials_.begin(), denials_.end(), [&](const Denial& d) {
    if (d.permission != permission) return false;
    if (d.on == on) return d.name == name;
    return on == Denial::On::Object && d.on == Denial::On::Schema && d.name == "dbo";
  });
}

}  // namespace erpsim
