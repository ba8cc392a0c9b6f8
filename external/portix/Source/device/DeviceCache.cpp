// The device's response cache file: where it is kept and when it is read and written.

#include "device/Device.hpp"

namespace portix {

std::string Device::cache_file_name() const {
    return cache_.file_name();
}

std::string Device::cache_file_short_name() const {
    return cache_.short_file_name();
}

void Device::set_persist(std::string directory) {
    cache_.set_directory(std::move(directory));
    read_cache_file();
}

void Device::read_cache_file() {
    cache_.read_file(firmware_);
}

void Device::write_cache_file() {
    cache_.write_file(firmware_.text());
}

std::string Device::firmware_string() {
    return firmware_.text();
}

} // namespace portix
