// libFuzzer harness of erpsim's T-SQL front end: the input is a batch's text, lexed, parsed,
// checked and compiled as a batch from a client is. Refusals (SqlError) are the expected
// outcome of most inputs; a crash, a sanitizer report or a hang is a fault.
#include <cstdint>
#include <string_view>

#include "engine/check/batch_program.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    erpsim::parse_batch(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const erpsim::SqlError&) {
  }
  return 0;
}
