#include "support/batch_log.h"

#include <cstdio>
#include <stdexcept>

namespace testsupport {

const std::string kConnectionPreamble =
    "SET NOCOUNT ON\r\nSET ANSI_NULLS ON\r\nSET ANSI_NULL_DFLT_ON ON\r\nSET ANSI_PADDING ON\r\n"
    "SET ANSI_WARNINGS ON\r\nSET QUOTED_IDENTIFIER ON\r\nSET CURSOR_CLOSE_ON_COMMIT OFF\r\n"
    "SET CONCAT_NULL_YIELDS_NULL ON\r\nSET IMPLICIT_TRANSACTIONS OFF\r\nSET DATEFORMAT dmy\r\n"
    "SET DATEFIRST 1\r\nSET XACT_ABORT ON\r\nSET ARITHABORT ON\r\nSET NUMERIC_ROUNDABORT OFF\r\n"
    "SET LOCK_TIMEOUT -1\r\nSET TEXTSIZE 2147483647\r\n";

std::string without_preamble(const std::string& sql) {
  return sql.starts_with(kConnectionPreamble) ? sql.substr(kConnectionPreamble.size()) : sql;
}

std::vector<LoggedBatch> parse_batch_log(const std::string& text) {
  std::vector<LoggedBatch> batches;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t eol = text.find('\n', at);
    if (eol == std::string::npos) throw std::runtime_error("batch log: header without line end at " + std::to_string(at));
    std::string header = text.substr(at, eol - at);
    LoggedBatch b;
    std::size_t bytes = 0;
    int consumed = 0;
    if (std::sscanf(header.c_str(), "-- batch %ld conn=%d bytes=%zu app=%n", &b.sequence, &b.connection, &bytes,
                    &consumed) != 3 ||
        consumed == 0) {
      throw std::runtime_error("batch log: bad header '" + header + "'");
    }
    b.application = header.substr(static_cast<std::size_t>(consumed));
    at = eol + 1;
    if (at + bytes + 1 > text.size() || text[at + bytes] != '\n') {
      throw std::runtime_error("batch log: entry " + std::to_string(b.sequence) + " is cut short");
    }
    b.sql = text.substr(at, bytes);
    at += bytes + 1;
    batches.push_back(std::move(b));
  }
  return batches;
}

}  // namespace testsupport
