/*
 * Reads device properties by number. ReadProperty chains three requests. GetPropertyStatus checks
 * that the property is present, readable and not blocked, and gives its size. SelectProperty
 * points the device at the property with a zero word. ReadPropertyChunk is then called until the
 * size is reached. It takes no offset, so the device keeps the read position and the calls must
 * come in this order.
 */
#include "features/device_info/Feature0011PropertyAccess.hpp"

#include <algorithm>

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetStatus = 0;
constexpr int kSelect = 1;
constexpr int kReadChunk = 2;
constexpr std::size_t kChunk = 16;

} // namespace

Feature0011PropertyAccess::Feature0011PropertyAccess(int feature_id, int feature_index,
                                                     std::weak_ptr<IDevice> device,
                                                     int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature0011PropertyAccess::GetPropertyStatus(std::uint8_t property, bool* readBlocked,
                                                  bool* readable, bool* present,
                                                  std::uint16_t* size) {
    const auto p =
        kit::request(*this, {.function = kGetStatus, .params = {property}, .min_length = 3});
    if (!p) {
        return false;
    }
    const std::uint8_t flags = payload::u8(*p, 0);
    // Flag bits 2, 1 and 0: a flags byte of 0x03 means present and readable, not blocked.
    kit::output(readBlocked, (flags & 0x04) != 0);
    kit::output(readable, (flags & 0x02) != 0);
    kit::output(present, (flags & 0x01) != 0);
    // The size is bytes 1 and 2, high byte first.
    kit::output(size, payload::be16(*p, 1));
    return true;
}

bool Feature0011PropertyAccess::SelectProperty(std::uint8_t property, std::uint16_t word) {
    // Five bytes: the property, the big-endian word at bytes 1 and 2, then two zero bytes.
    std::vector<Byte> params{property, 0, 0, 0, 0};
    payload::put_be16(params, 1, word);
    return kit::request(*this, {.function = kSelect, .params = params}).has_value();
}

bool Feature0011PropertyAccess::ReadProperty(std::uint8_t property, std::vector<Byte>* data) {
    if (data == nullptr) {
        set_last_error_code(ErrorCode::Vxp20InvalidArgument);
        return false;
    }
    bool blocked = false;
    bool readable = false;
    bool present = false;
    std::uint16_t size = 0;
    if (!GetPropertyStatus(property, &blocked, &readable, &present, &size)) {
        return false;
    }
    // Fails before selecting, so nothing is read from an absent, unreadable or blocked property.
    if (!present || !readable || blocked) {
        set_last_error_code(ErrorCode::Failure);
        return false;
    }
    if (!SelectProperty(property, 0)) {
        return false;
    }
    // The output is cleared only after status and select succeed. A failure inside the loop leaves
    // the bytes read so far.
    data->clear();
    data->reserve(size);
    std::size_t remaining = size;
    // A size of 40 takes 16, 16 and 8 bytes. A size of 0 reads no chunk and returns empty data.
    while (remaining > 0) {
        std::vector<Byte> chunk;
        if (!ReadPropertyChunk(&chunk)) {
            return false;
        }
        // The size came from the status reply; each chunk must carry its share
        // of it, or the copy would run past the chunk.
        const std::size_t take = std::min(kChunk, remaining);
        if (chunk.size() < take) {
            set_last_error_code(ErrorCode::CommandResponseTooShort);
            return false;
        }
        data->insert(data->end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(take));
        remaining -= take;
    }
    return true;
}

bool Feature0011PropertyAccess::ReadPropertyChunk(std::vector<Byte>* chunk) {
    const auto p = kit::request(*this, {.function = kReadChunk});
    if (!p) {
        return false;
    }
    kit::output(chunk, *p);
    return true;
}

} // namespace portix
