#pragma once

#include "core/Bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace portix {

// The per-device response cache file: its names, its XML form and the file
// operations. The device keeps the map and decides when to read and write.
class ResponseCacheFile {
public:
    using Entries = std::map<std::vector<Byte>, std::vector<Byte>>;

    // Files larger than this are not ours (a device has a few hundred
    // cacheable answers at most); they are treated as absent.
    static constexpr std::size_t max_file_size = 1024 * 1024;

    struct Contents {
        std::string firmware;
        Entries entries;
    };

    // dir + product id (upper-case hex) + "_" + SHA-256 of the hardware id + ".xml"
    static std::string long_name(const std::string& dir, std::uint32_t product_id,
                                 const std::string& hardware_id);
    // dir + product id (upper-case hex) + ".xml"
    static std::string short_name(const std::string& dir, std::uint32_t product_id);

    // The file as the writer prints it.
    static std::string print(const std::string& firmware, const std::string& hardware_id,
                             const Entries& entries);

    // Parses a file's text. Empty when the text is not a well-formed document
    // or has no "cache" element: a damaged file is the same as no file. A
    // "cache" element without "fw" is ignored; "command" elements without
    // "cmd" or "rsp" are skipped.
    static std::optional<Contents> parse(std::string text);

    // The whole file, or empty when it cannot be opened, read, or is larger
    // than max_file_size.
    static std::optional<std::string> read_text(const std::string& path);

    // Writes to a temporary file beside `path` and renames it over `path`, so
    // that readers never see a half-written file. False when any step failed;
    // the temporary file is then removed.
    static bool write_text(const std::string& path, const std::string& text);
};

} // namespace portix
