#include "main/arguments.h"

#include <string_view>

#include "platform/files.h"
#include "text/numbers.h"

namespace app {

std::optional<ResultLine> read_arguments(const std::vector<std::string>& args, Arguments& arguments,
                                         std::vector<ResultLine>& notes) {
  auto arg = [&](std::size_t index) {
    return index < args.size() ? std::string_view(args[index]) : std::string_view();
  };
  // A switch's value is not skipped: it is compared as a switch in its own turn.
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string_view a = args[i];
    if (a == "-action") arguments.action = action_from_name(arg(i + 1));
    if (a == "-t") {
      if (auto value = text::parse_int64(arg(i + 1)))
        arguments.since = *value;
      else
        notes.push_back({Result::BadTime, {}});
    }
    if (a == "-file") {
      arguments.order_file = arg(i + 1);
      if (!platform::file_exists(platform::path_from_utf8(arguments.order_file))) return ResultLine{Result::XmlFileMissing, {}};
    }
  }
  return std::nullopt;
}

std::optional<ResultLine> check_arguments(const Arguments& arguments) {
  if (arguments.action == Action::None) return ResultLine{Result::BadAction, {}};
  if (arguments.since == -1 && time_filter(arguments.action) == TimeFilter::Required)
    return ResultLine{Result::TimeMissing, {}};
  if (takes_order_file(arguments.action) && arguments.order_file.empty())
    return ResultLine{Result::FileMissing, {}};
  return std::nullopt;
}

}  // namespace app
