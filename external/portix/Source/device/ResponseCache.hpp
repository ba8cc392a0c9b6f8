#pragma once

#include "core/Bytes.hpp"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace portix {

class FirmwareRecord;

// Replies the device gave to cacheable requests, kept in memory and in a file
// bound to the firmware information string. Keys and replies are stored with
// the software-id nibble normalised, so any software id finds them.
class ResponseCache {
public:
    // `short_name_too`: the file is also kept under the product-only name that
    // older versions used.
    ResponseCache(std::uint32_t product_id, std::string hardware_id, bool short_name_too);

    // The reply to `request` with `software_id` put in; nothing on a miss.
    std::optional<std::vector<Byte>> lookup(std::vector<Byte> request, int software_id) const;
    // Keeps `response` for `request` when both carry `software_id`; false when not kept.
    bool store(std::vector<Byte> request, std::vector<Byte> response, int software_id);
    // Forgets every entry; the next write replaces the file.
    void clear();
    bool dirty() const { return dirty_.load(); }

    void set_directory(std::string directory);
    bool has_directory() const;
    std::string file_name() const;
    std::string short_file_name() const;

    // Adds the entries of the file when it is bound to the firmware `firmware`
    // holds (or binds it when none is held).
    void read_file(FirmwareRecord& firmware);
    // Writes the entries when something changed, bound to `firmware`.
    void write_file(const std::string& firmware);

private:
    const std::uint32_t product_id_;
    const std::string hardware_id_;
    const bool short_name_too_;
    mutable std::mutex cache_mutex_; // guards entries_ and directory_
    std::map<std::vector<Byte>, std::vector<Byte>> entries_;
    std::string directory_;
    std::atomic<bool> dirty_{false};
};

} // namespace portix
