// Runs the real quelvo binary the way the calling system does: a copy of the program in a
// folder of its own, with the settings file of the test's making beside it.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/process.h"

namespace testsupport {

// Settings of section Nastaveni, written as the file's lines in this order.
using IniKeys = std::vector<std::pair<std::string, std::string>>;

// A complete settings file for a server value such as "127.0.0.1,1433".
IniKeys default_ini(const std::string& server);

// `keys` with the value of `key` replaced.
IniKeys with_setting(IniKeys keys, const std::string& key, const std::string& value);

// Bytes of a settings file: "[Nastaveni]" and key=value lines, CR LF ends.
std::string ini_text(const IniKeys& keys);

class QuelvoInstall {
 public:
  QuelvoInstall();  // the program copied into a new folder, no settings file yet
  const std::filesystem::path& dir() const { return dir_.path(); }
  std::filesystem::path program() const { return dir_.path() / "quelvo"; }
  void write_ini(const IniKeys& keys) const;
  void write_ini_bytes(const std::string& bytes) const;
  void remove_ini() const;
  // Writes `bytes` to a file in the folder and gives its path.
  std::filesystem::path write(const std::string& name, const std::string& bytes) const;

  // Runs the program with `args` under `locale` (LANG and LC_ALL), TDS* variables unset,
  // from an unrelated working folder.
  // `stdout_to` as ProcessOptions::stdout_to.
  ProcessResult run(const std::vector<std::string>& args, const std::string& locale = "C.UTF-8",
                    std::map<std::string, std::string> extra_env = {}, const std::string& stdout_to = "") const;
  // The same run in a network namespace of its own, where there is no network at all; nothing
  // when this machine cannot make one (it takes root).
  std::optional<ProcessResult> run_without_network(const std::vector<std::string>& args) const;
  // The same run in the background, its standard output and error into `out_file` and
  // `out_file` + ".err".
  std::unique_ptr<BackgroundProcess> start(const std::vector<std::string>& args,
                                           const std::filesystem::path& out_file) const;

 private:
  ProcessOptions options(const std::vector<std::string>& args, const std::string& locale) const;

  TempDir dir_;
  TempDir cwd_;
};

// Splits output into lines at CR LF; fails the test (via ADD_FAILURE) on a bare LF line end.
std::vector<std::string> crlf_lines(const std::string& out);

}  // namespace testsupport
