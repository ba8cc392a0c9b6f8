#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace portix {

// The file "paired.xml" in which the pairing bus remembers the Bluetooth
// devices it presents across runs:
//
//   <?xml version="1.0" encoding="utf-8"?>
//   <devices>
//   	<device path="..." pid="1A01" name="..." radio="..." interface="bluetooth"/>
//   </devices>
//
// A damaged file never stops the bus: what cannot be read is left out.
class PairedDeviceStore {
public:
    // Larger files are not ours (a user pairs a handful of devices): absent.
    static constexpr std::size_t max_file_size = 1024 * 1024;
    // Our file nests two levels deep; anything much deeper is not ours, and
    // the XML parser recurses once per level.
    static constexpr std::size_t max_nesting = 16;

    // The "interface" texts: how a device is reached.
    static constexpr const char* ble_vxp_characteristic = "blevx";
    static constexpr const char* ble_hid = "blevxp";
    static constexpr const char* classic = "bluetooth";

    struct Entry {
        std::string path;
        std::uint32_t product_id = 0;
        std::string name;
        std::string radio;
        std::string interface;

        // 4 for a Bluetooth LE device reached over its VXP characteristic
        // (the GATT transport), 0 otherwise.
        int interface_code() const;
        bool operator==(const Entry&) const = default;
    };

    // The file's text, entries in the given order.
    static std::string print(const std::vector<Entry>& entries);
    // The entries of a file's text that have all five attributes with
    // usable values; none when the text is not a well-formed document.
    static std::vector<Entry> parse(const std::string& text);

    // The entries of the file; none when it is missing, unreadable or larger
    // than max_file_size.
    static std::vector<Entry> load(const std::string& file);
    // Writes a temporary file beside `file` and renames it over `file`, so
    // that a crash part way leaves the old store whole. False on failure.
    static bool save(const std::string& file, const std::vector<Entry>& entries);
};

} // namespace portix
