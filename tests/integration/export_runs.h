// Runs of the real binary's list export that the connection tests share.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "support/quelvo_run.h"

namespace testsupport {

// Where Debian installs the FreeTDS driver; empty when it is not there.
std::filesystem::path freetds_library();

// The one line of a run of molvarr-currencies with these settings.
std::string run_line(const IniKeys& ini);

// Runs molvarr-currencies with these settings and gives its result.
ProcessResult run_export(const IniKeys& ini, std::map<std::string, std::string> env = {});

// An export that connected writes data lines only, never a result line.
void expect_connected(const ProcessResult& r, const std::string& what);

}  // namespace testsupport
