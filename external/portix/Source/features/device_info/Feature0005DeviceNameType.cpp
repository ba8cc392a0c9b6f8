/*
 * Reads a device's name and type, with every request marked cacheable. GetDeviceName drives the
 * name path: it asks GetDeviceNameLength for the byte count, then calls GetDeviceNameChunk at the
 * offset reached so far until that count is covered. GetDeviceType widens the byte from
 * GetDeviceTypeByte to an int.
 */
#include "features/device_info/Feature0005DeviceNameType.hpp"

#include <algorithm>

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers placed in each request of this feature.
constexpr int kGetLength = 0;
constexpr int kGetNameChunk = 1;
constexpr int kGetType = 2;

} // namespace

Feature0005DeviceNameType::Feature0005DeviceNameType(int feature_id, int feature_index,
                                                     std::weak_ptr<IDevice> device,
                                                     int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// The name never changes while the device is attached: every request may be
// answered from the response cache.
bool Feature0005DeviceNameType::GetDeviceNameLength(int* length) {
    const auto p = kit::request(
        *this, {.function = kGetLength, .cache_mode = kit::kCacheable, .min_length = 1});
    if (!p) {
        return false;
    }
    kit::output(length, payload::u8(*p, 0));
    return true;
}

bool Feature0005DeviceNameType::GetDeviceName(std::string* name) {
    int length = 0;
    if (!GetDeviceNameLength(&length)) {
        return false;
    }
    const auto wanted = static_cast<std::size_t>(length);
    std::vector<Byte> gathered;
    // Each chunk's offset is the number of bytes gathered so far, so chunks of any size line up. A
    // length of 0 skips the loop and yields an empty name.
    while (gathered.size() < wanted) {
        std::vector<Byte> chunk;
        if (!GetDeviceNameChunk(static_cast<std::uint8_t>(gathered.size()), &chunk)) {
            return false;
        }
        if (chunk.empty()) {
            // No progress: the device has no more of the name to give.
            set_last_error_code(ErrorCode::NameTruncated);
            return false;
        }
        gathered.insert(gathered.end(), chunk.begin(), chunk.end());
    }
    // Drops bytes past the reported length and stops at the first zero. With length 5 and a
    // 16-byte chunk holding "Mouse" plus zero fill, the name becomes "Mouse".
    gathered.resize(wanted, Byte{0});
    const auto end = std::find(gathered.begin(), gathered.end(), Byte{0});
    // A null name still makes every request and reports success.
    if (name != nullptr) {
        name->assign(gathered.begin(), end);
    }
    return true;
}

bool Feature0005DeviceNameType::GetDeviceNameChunk(std::uint8_t offset, std::vector<Byte>* chunk) {
    const auto p = kit::request(
        *this, {.function = kGetNameChunk, .params = {offset}, .cache_mode = kit::kCacheable});
    if (!p) {
        return false;
    }
    kit::output(chunk, *p);
    return true;
}

bool Feature0005DeviceNameType::GetDeviceType(int* type) {
    std::uint8_t byte = 0;
    if (!GetDeviceTypeByte(&byte)) {
        return false;
    }
    kit::output(type, byte);
    return true;
}

bool Feature0005DeviceNameType::GetDeviceTypeByte(std::uint8_t* type) {
    const auto p =
        kit::request(*this, {.function = kGetType, .cache_mode = kit::kCacheable, .min_length = 1});
    if (!p) {
        return false;
    }
    kit::output(type, payload::u8(*p, 0));
    return true;
}

} // namespace portix
