#include "support/quelvo_run.h"

#include <gtest/gtest.h>

namespace testsupport {

IniKeys default_ini(const std::string& server) {
  return {{"Server", server},       {"Databaze", "ERP"},  {"Login", "quelvo"},
          {"Password", "quelvo"},   {"RadaTPV", "001"},   {"MJEvidence", "ks"},
          {"Sklad", "001"},         {"RadaDok", "OZ1"}};
}

IniKeys with_setting(IniKeys keys, const std::string& key, const std::string& value) {
  for (auto& [k, v] : keys)
    if (k == key) v = value;
  return keys;
}

std::string ini_text(const IniKeys& keys) {
  std::string s = "[Nastaveni]\r\n";
  for (const auto& [k, v] : keys) s += k + "=" + v + "\r\n";
  return s;
}

QuelvoInstall::QuelvoInstall() {
  std::filesystem::copy_file(QUELVO_BIN, program());
  std::filesystem::permissions(program(), std::filesystem::perms::owner_all);
}

void QuelvoInstall::write_ini(const IniKeys& keys) const { write_ini_bytes(ini_text(keys)); }

void QuelvoInstall::write_ini_bytes(const std::string& bytes) const { write_file(dir() / "Quelvo.ini", bytes); }

void QuelvoInstall::remove_ini() const { std::filesystem::remove(dir() / "Quelvo.ini"); }

std::filesystem::path QuelvoInstall::write(const std::string& name, const std::string& bytes) const {
  auto p = dir() / name;
  write_file(p, bytes);
  return p;
}

ProcessOptions QuelvoInstall::options(const std::vector<std::string>& args, const std::string& locale) const {
  ProcessOptions o;
  o.args = args;
  o.cwd = cwd_.path();
  o.unset_env = {"TDSVER", "TDSPORT", "TDSHOST", "TDSDUMP", "LANGUAGE", "LC_CTYPE", "LC_MESSAGES"};
  o.set_env = {{"LANG", locale}, {"LC_ALL", locale}};
  return o;
}

ProcessResult QuelvoInstall::run(const std::vector<std::string>& args, const std::string& locale,
                                 std::map<std::string, std::string> extra_env, const std::string& stdout_to) const {
  ProcessOptions o = options(args, locale);
  o.stdout_to = stdout_to;
  for (auto& [k, v] : extra_env) o.set_env[k] = v;
  return run_process(program(), o);
}

std::optional<ProcessResult> QuelvoInstall::run_without_network(const std::vector<std::string>& args) const {
  const std::filesystem::path unshare = "/usr/bin/unshare";
  ProcessOptions probe;
  probe.args = {"--net", "true"};
  if (!std::filesystem::exists(unshare) || run_process(unshare, probe).exit_code != 0) return std::nullopt;
  ProcessOptions o = options(args, "C.UTF-8");
  o.args.insert(o.args.begin(), {"--net", "--", program().string()});
  return run_process(unshare, o);
}

std::unique_ptr<BackgroundProcess> QuelvoInstall::start(const std::vector<std::string>& args,
                                                        const std::filesystem::path& out_file) const {
  return std::make_unique<BackgroundProcess>(program(), options(args, "C.UTF-8"), out_file,
                                             out_file.string() + ".err");
}

std::vector<std::string> crlf_lines(const std::string& out) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < out.size()) {
    auto end = out.find("\r\n", pos);
    if (end == std::string::npos) {
      ADD_FAILURE() << "output does not end with CR LF: " << out.substr(pos);
      lines.push_back(out.substr(pos));
      break;
    }
    lines.push_back(out.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

}  // namespace testsupport
