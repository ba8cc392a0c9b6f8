#pragma once

#include "device/interfaces/ArbalestDeviceEntry.hpp"
#include "device/interfaces/ConfigItem.hpp"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace portix {

// The device manager's option table: option -> bool (never set reads false)
// and the Arbalest device entries in the order they were added. Every
// operation holds the table's mutex for its whole duration.
class Configuration {
public:
    Configuration() = default;
    // Copies the source's options, not its entries. The source is read
    // without its lock: only for a table that is not shared yet.
    explicit Configuration(const std::shared_ptr<Configuration>& source);
    Configuration(const Configuration&) = delete;
    Configuration& operator=(const Configuration&) = delete;

    bool get(ConfigItem item);
    void set(ConfigItem item, bool value);
    void add_entry(ArbalestDeviceEntry entry);
    std::vector<ArbalestDeviceEntry> entries();

private:
    std::mutex table_mutex_; // guards options_ and entries_
    std::map<ConfigItem, bool> options_;
    std::vector<ArbalestDeviceEntry> entries_;
};

} // namespace portix
