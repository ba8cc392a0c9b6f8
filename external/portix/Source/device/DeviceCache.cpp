// The response cache file of a device.

#include "device/Device.hpp"

#include "device/ResponseCacheFile.hpp"

namespace portix {

std::string Device::cache_file_name() const {
    std::lock_guard lock(cache_mutex_);
    return ResponseCacheFile::long_name(persist_directory_, std::uint32_t(product_id_),
                                        hardware_id_);
}

std::string Device::cache_file_short_name() const {
    std::lock_guard lock(cache_mutex_);
    return ResponseCacheFile::short_name(persist_directory_, std::uint32_t(product_id_));
}

void Device::set_persist(std::string directory) {
    {
        std::lock_guard lock(cache_mutex_);
        persist_directory_ = std::move(directory);
        if (persist_directory_.empty()) {
            return;
        }
    }
    read_cache_file();
}

void Device::read_cache_file() {
    {
        std::lock_guard lock(cache_mutex_);
        if (persist_directory_.empty()) {
            return;
        }
    }
    auto text = ResponseCacheFile::read_text(cache_file_name());
    if (!text && cache_name_compatibility_) {
        text = ResponseCacheFile::read_text(cache_file_short_name());
        if (text) {
            // The next write creates the device's own file.
            cache_dirty_.store(true);
        }
    }
    if (!text) {
        return;
    }
    // A damaged file is the same as no file: the cache stays as it is and the
    // next write replaces the file.
    auto contents = ResponseCacheFile::parse(std::move(*text));
    if (!contents) {
        return;
    }
    {
        std::lock_guard lock(device_info_mutex_);
        if (!firmware_string_.empty() && firmware_string_ != contents->firmware) {
            cache_dirty_.store(true);
            return;
        }
        firmware_string_ = contents->firmware;
    }
    std::lock_guard lock(cache_mutex_);
    for (auto& [request, response] : contents->entries) {
        cache_.emplace(request, response);
    }
}

void Device::write_cache_file() {
    if (!cache_dirty_.exchange(false)) {
        return;
    }
    std::string directory;
    {
        std::lock_guard lock(cache_mutex_);
        directory = persist_directory_;
    }
    if (directory.empty()) {
        return;
    }
    const std::string firmware = firmware_string();
    if (firmware.empty()) {
        return;
    }
    ResponseCacheFile::Entries entries;
    {
        std::lock_guard lock(cache_mutex_);
        entries = cache_;
    }
    const std::string text = ResponseCacheFile::print(firmware, hardware_id_, entries);
    bool written = ResponseCacheFile::write_text(cache_file_name(), text);
    if (cache_name_compatibility_) {
        written = ResponseCacheFile::write_text(cache_file_short_name(), text) && written;
    }
    if (!written) {
        // Keep the entries pending so that a later write tries again.
        cache_dirty_.store(true);
    }
}

} // namespace portix
