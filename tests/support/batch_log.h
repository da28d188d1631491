// Reads back erpsim's --log file: each entry is a header line
//   -- batch <seq> conn=<id> bytes=<n> app=<application name>
// followed by exactly n bytes of SQL (UTF-8) and a newline.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct LoggedBatch {
  long sequence = 0;
  int connection = 0;
  std::string application;
  std::string sql;  // byte for byte as received
};

// Throws std::runtime_error when the text is not a well-formed log.
std::vector<LoggedBatch> parse_batch_log(const std::string& text);

// What quelvo sends on every connection ahead of its first statement, in the same batch:
// the session options and the text size, each line ended by CR LF.
extern const std::string kConnectionPreamble;
// `sql` without kConnectionPreamble at its start.
std::string without_preamble(const std::string& sql);

}  // namespace testsupport
