// Reading text files whose encoding is told by a byte-order mark.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Decodes the bytes of a text file to UTF-8: a byte-order mark selects UTF-8, UTF-16LE or
// UTF-16BE (and is dropped); without one, UTF-16 is told by its NUL bytes, and anything else
// is in the locale's character set (UTF-8 under C/POSIX). Bytes that do not decode become "?".
std::string decode_text(std::string_view bytes);

// True when decode_text reads `bytes`, UTF-8 without a byte-order mark that holds more than
// ASCII, in the locale's character set, which is another (Windows' ANSI code page): what an
// editor that saves UTF-8 without a mark does to a file meant to be read so.
bool utf8_read_in_another_charset(std::string_view bytes);

// Encodes UTF-8 text for a file in `charset` (the locale's when empty; "?" for what the set
// lacks). UTF-8 and UTF-16 named explicitly get a byte-order mark, so that decode_text reads
// them back under any locale; "UTF-16" means little-endian.
std::string encode_text(std::string_view utf8, const std::string& charset);

// Splits text into lines at CR LF, lone CR or lone LF. A final line break ends the last line
// and does not start another.
std::vector<std::string> split_lines(std::string_view text);

// decode_text and split_lines of a file. Throws FileError when it cannot be read.
std::vector<std::string> read_text_file_lines(const std::filesystem::path& path);

}  // namespace platform
