#include "device/ResponseCache.hpp"

#include "device/FirmwareRecord.hpp"
#include "device/ResponseCacheFile.hpp"

namespace portix {

namespace {

// The form a request or reply is kept in: function 0 with software id 0x0A.
void normalise(std::vector<Byte>& bytes) {
    bytes[3] = Byte((bytes[3] & 0xFA) | 0x0A);
}

} // namespace

ResponseCache::ResponseCache(std::uint32_t product_id, std::string hardware_id, bool short_name_too)
    : product_id_(product_id), hardware_id_(std::move(hardware_id)),
      short_name_too_(short_name_too) {}

std::optional<std::vector<Byte>> ResponseCache::lookup(std::vector<Byte> key,
                                                       int software_id) const {
    // Too short to carry a function byte: not a request the cache can answer.
    if (key.size() < 4) {
        return std::nullopt;
    }
    normalise(key);
    std::vector<Byte> response;
    {
        std::lock_guard lock(cache_mutex_);
        const auto it = entries_.find(key);
        if (it == entries_.end()) {
            return std::nullopt;
        }
        response = it->second;
    }
    // Only a reply of the request's own feature and function answers it; an
    // entry that does not (a damaged or foreign file) is a miss.
    if (response.size() < 4 || response[2] != key[2] || (response[3] >> 4) != (key[3] >> 4)) {
        return std::nullopt;
    }
    response[3] = Byte((response[3] & 0xF0) | (software_id & 0x0F));
    return response;
}

bool ResponseCache::store(std::vector<Byte> key, std::vector<Byte> response, int software_id) {
    if (key.size() <= 3 || response.size() <= 3 || (key[3] & 0x0F) != software_id ||
        (response[3] & 0x0F) != software_id) {
        return false;
    }
    normalise(key);
    normalise(response);
    {
        std::lock_guard lock(cache_mutex_);
        entries_[std::move(key)] = std::move(response);
    }
    dirty_.store(true);
    return true;
}

void ResponseCache::clear() {
    {
        std::lock_guard lock(cache_mutex_);
        entries_.clear();
    }
    dirty_.store(true);
}

void ResponseCache::set_directory(std::string directory) {
    std::lock_guard lock(cache_mutex_);
    directory_ = std::move(directory);
}

bool ResponseCache::has_directory() const {
    std::lock_guard lock(cache_mutex_);
    return !directory_.empty();
}

std::string ResponseCache::file_name() const {
    std::lock_guard lock(cache_mutex_);
    return ResponseCacheFile::long_name(directory_, product_id_, hardware_id_);
}

std::string ResponseCache::short_file_name() const {
    std::lock_guard lock(cache_mutex_);
    return ResponseCacheFile::short_name(directory_, product_id_);
}

void ResponseCache::read_file(FirmwareRecord& firmware) {
    if (!has_directory()) {
        return;
    }
    auto text = ResponseCacheFile::read_text(file_name());
    if (!text && short_name_too_) {
        text = ResponseCacheFile::read_text(short_file_name());
        if (text) {
            // The next write creates the device's own file.
            dirty_.store(true);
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
    if (!firmware.bind(contents->firmware)) {
        dirty_.store(true);
        return;
    }
    std::lock_guard lock(cache_mutex_);
    for (auto& [request, response] : contents->entries) {
        entries_.emplace(request, response);
    }
}

void ResponseCache::write_file(const std::string& firmware) {
    if (!dirty_.exchange(false)) {
        return;
    }
    if (!has_directory() || firmware.empty()) {
        return;
    }
    ResponseCacheFile::Entries entries;
    {
        std::lock_guard lock(cache_mutex_);
        entries = entries_;
    }
    const std::string text = ResponseCacheFile::print(firmware, hardware_id_, entries);
    bool written = ResponseCacheFile::write_text(file_name(), text);
    if (short_name_too_) {
        written = ResponseCacheFile::write_text(short_file_name(), text) && written;
    }
    if (!written) {
        // Keep the entries pending so that a later write tries again.
        dirty_.store(true);
    }
}

} // namespace portix
