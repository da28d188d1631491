#include "main/usage.h"

#include "main/action.h"
#include "platform/files.h"

namespace app {
namespace {

// What an action does, from what the action table says of it.
std::string action_text(Action action) {
  const std::string_view view = view_of(action);
  if (action == Action::NewOrder) return "imports the order document named by -file";
  if (action == Action::CheckOrder) return "does what new-order does with -file, then rolls it all back";
  if (action == Action::Check) return "looks at what the actions need in the ERP; writes nothing";
  if (view.empty()) return {};
  const std::string exports = "exports the ERP view " + std::string(view);
  switch (time_filter(action)) {
    case TimeFilter::Required: return exports + ", the rows changed after -t (required)";
    case TimeFilter::IfGiven: return exports + ", the rows changed after -t when it is given";
    case TimeFilter::Never: break;
  }
  return exports + ", every row (-t is ignored)";
}

}  // namespace

std::vector<std::string> usage_lines(const std::filesystem::path& settings_file) {
  std::vector<std::string> lines = {
      "Usage: quelvo -action ACTION [-t SECONDS] [-file ORDER.xml]",
      "       quelvo --version | --help",
      "",
      "Actions (-action, exact and case-sensitive):",
  };
  for (const std::string_view name : action_names()) {
    std::string line = "  " + std::string(name);
    const std::string text = action_text(action_from_name(name));
    if (!text.empty()) line += std::string(line.size() < 22 ? 22 - line.size() : 1, ' ') + text;
    lines.push_back(line);
  }
  lines.insert(lines.end(), {
      "",
      "Switches:",
      "  -t SECONDS          a Unix time: seconds since 1970-01-01 00:00:00 UTC",
      "  -file ORDER.xml     the order document of new-order and check-order",
      "",
      "Settings are read from " + platform::utf8_from_path(settings_file) + ", section [Nastaveni].",
      "Each run writes its result lines on standard output: the rows of a list action, or one",
      "line OK;... or ERROR;<code>;<text>; standard error says more of a failure.",
  });
  return lines;
}

}  // namespace app
