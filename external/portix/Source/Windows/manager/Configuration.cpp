/*
 * Reads and writes of the option table and its entry list, each under table_mutex_; entries()
 * hands back a copy taken while the lock is held.
 */
#include "Windows/manager/Configuration.hpp"

namespace portix {

Configuration::Configuration(const std::shared_ptr<Configuration>& source) {
    if (source) {
        options_ = source->options_;
    }
}

bool Configuration::get(ConfigItem item) {
    std::lock_guard lock(table_mutex_);
    auto it = options_.find(item);
    // find is used rather than operator[], so a read never inserts a key into options_.
    return it != options_.end() && it->second;
}

void Configuration::set(ConfigItem item, bool value) {
    std::lock_guard lock(table_mutex_);
    options_[item] = value;
}

void Configuration::add_entry(ArbalestDeviceEntry entry) {
    std::lock_guard lock(table_mutex_);
    entries_.push_back(entry);
}

std::vector<ArbalestDeviceEntry> Configuration::entries() {
    std::lock_guard lock(table_mutex_);
    return entries_;
}

} // namespace portix
