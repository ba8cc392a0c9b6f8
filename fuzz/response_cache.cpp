// A device's response cache file as any program or user may have left it:
// whatever is read back must print and read again as the same contents.
#include "device/ResponseCacheFile.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using portix::ResponseCacheFile;
    // The loader never parses more than this (a larger file counts as absent).
    if (size > ResponseCacheFile::max_file_size) {
        return 0;
    }
    const auto contents =
        ResponseCacheFile::parse(std::string(reinterpret_cast<const char*>(data), size));
    if (!contents) {
        return 0;
    }
    const auto again = ResponseCacheFile::parse(
        ResponseCacheFile::print(contents->firmware, "fuzz", contents->entries));
    if (!again || again->firmware != contents->firmware || again->entries != contents->entries) {
        std::abort();
    }
    return 0;
}
