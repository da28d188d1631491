// A freetds.conf of quelvo's own for one connect (POSIX). FreeTDS before 1.5 takes a CA file
// and the host-name check of the server's certificate only from a section of such a file,
// never from the connection string; the connection then names the section (Servername=)
// instead of the server, and FreeTDS reads that file alone, none of the machine's or the
// user's.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

namespace odbc {

// What the connection string names the section by.
inline constexpr std::string_view kFreetdsSection = "quelvo";

// Writes the section, readable by this user only, into the system's temporary folder and
// names the file to FreeTDS (FREETDSCONF) while the object lives; the destructor takes the
// name back and removes the file. The environment is the process's: connects that use a
// file take turns, each holding the turn while its object lives. Throws DatabaseError when
// the file cannot be written.
class FreetdsConfFile {
 public:
  explicit FreetdsConfFile(std::string_view section_settings);
  ~FreetdsConfFile();
  FreetdsConfFile(const FreetdsConfFile&) = delete;
  FreetdsConfFile& operator=(const FreetdsConfFile&) = delete;

 private:
  std::unique_lock<std::mutex> turn_;
  std::filesystem::path file_;
};

// Whether FreeTDS reads `value` back from freetds.conf as written: it ends a value at ";"
// or "#", joins runs of blanks, trims the ends and reads lines of up to 255 bytes.
bool freetds_conf_keeps(std::string_view value);

}  // namespace odbc
