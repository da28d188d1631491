// libFuzzer harness of Quelvo's reading of an order document: the input is the document
// file's bytes, decoded, parsed, read as an order and built into the import batch as an
// import does. Refusals (any exception, which an import turns into its result line) are the
// expected outcome of most inputs; a crash, a sanitizer report or a hang is a fault.
#include <unistd.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "platform/xml_document.h"
#include "work/import_batch.h"
#include "work/order_document.h"

namespace {

// The reader takes a file, as an import does: one per fuzzing process, removed at its end.
struct DocumentFile {
  std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("order_document_fuzzer." + std::to_string(::getpid()) + ".xml");
  ~DocumentFile() {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
  }
};

const std::filesystem::path& document_file() {
  static const DocumentFile file;
  return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    std::ofstream out(document_file(), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    const work::OrderDocument order = work::read_order_document(platform::XmlDocument::load(document_file()));
    const work::ImportSettings settings{"001", "100", "TPV", "ks"};
    work::import_batch(order, settings);
  } catch (const std::exception&) {
  }
  return 0;
}
