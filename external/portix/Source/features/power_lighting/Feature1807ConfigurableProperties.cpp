/*
 * Reads and writes device properties in 16-byte chunks after checking them. A status request gives
 * presence, readability and read-block bits along with a size. A select request names the
 * property. Chunk requests then move the data, and those requests carry no property number.
 * ReadProperty and WriteProperty always run status, then select, then the chunks, in that order. A
 * property that fails the checks is refused with Failure while keeping the status request's error
 * details.
 */
#include "features/power_lighting/Feature1807ConfigurableProperties.hpp"

#include <algorithm>
#include <cstddef>

#include "core/LastError.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Request function numbers 0 to 4.
constexpr int kGetPropertyStatus = 0;
constexpr int kSelectProperty = 1;
constexpr int kReadChunk = 2;
constexpr int kWriteChunk = 3;
constexpr int kCommand4 = 4;

// Property bytes moved per chunk request in either direction.
constexpr std::size_t kChunkBytes = 16;

// A property this call may not touch: the code becomes Failure, the rest of
// the record stays as the status request left it.
bool refuse() {
    // Only the code changes; the detail and sys fields left by the status request stay as they
    // were.
    const auto status = last_error_status();
    set_last_error(ErrorCode::Failure, status.detail, status.sys);
    return false;
}

} // namespace

Feature1807ConfigurableProperties::Feature1807ConfigurableProperties(int feature_id,
                                                                     int feature_index,
                                                                     std::weak_ptr<IDevice> device,
                                                                     int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature1807ConfigurableProperties::GetPropertyStatus(std::uint8_t property, bool* readBlocked,
                                                          bool* readable, bool* present,
                                                          std::uint16_t* size) {
    const auto p = kit::request(
        *this, {.function = kGetPropertyStatus, .params = {property}, .min_length = 3});
    if (!p) {
        return false;
    }
    // Status layout: bit 0 of byte 0 is present, bit 1 is readable, bit 2 is read-blocked, and
    // bytes 1–2 are a big-endian size. For example, 0x03 0x00 0x28 means present, readable, not
    // blocked and 40 bytes.
    const auto bits = payload::u8(*p, 0);
    kit::output(present, (bits & 0x01) != 0);
    kit::output(readable, (bits & 0x02) != 0);
    kit::output(readBlocked, (bits & 0x04) != 0);
    kit::output(size, payload::be16(*p, 1));
    return true;
}

bool Feature1807ConfigurableProperties::SelectProperty(int property, int word1, int word2) {
    // Five bytes: the property number, then the two words as big-endian 16-bit values, each cut to
    // 16 bits.
    std::vector<Byte> params(5);
    payload::put_u8(params, 0, static_cast<std::uint8_t>(property));
    payload::put_be16(params, 1, static_cast<std::uint16_t>(word1));
    payload::put_be16(params, 3, static_cast<std::uint16_t>(word2));
    return kit::request(*this, {.function = kSelectProperty, .params = std::move(params)})
        .has_value();
}

bool Feature1807ConfigurableProperties::ReadProperty(std::uint8_t property,
                                                     std::vector<Byte>* data) {
    bool blocked = false;
    bool readable = false;
    bool present = false;
    std::uint16_t size = 0;
    if (!GetPropertyStatus(property, &blocked, &readable, &present, &size)) {
        return false;
    }
    // Reading needs all three conditions; any one failing refuses the read.
    if (!present || !readable || blocked) {
        return refuse();
    }
    // Both words are sent as 0 here.
    if (!SelectProperty(property, 0, 0)) {
        return false;
    }
    std::vector<Byte> unwanted;
    // With a null data pointer the property is still read in full, into a local buffer that is
    // discarded.
    std::vector<Byte>& out = data != nullptr ? *data : unwanted;
    out.clear();
    out.reserve(size);
    std::vector<Byte> chunk;
    // A size of 0 sends no chunk requests and leaves the output empty. For a size of 40 the loop
    // takes 16, 16 and 8 bytes, and any extra bytes in the last chunk are dropped.
    for (std::size_t remaining = size; remaining > 0;) {
        if (!ReadPropertyChunk(&chunk)) {
            return false;
        }
        const std::size_t n = std::min(kChunkBytes, remaining);
        // A chunk shorter than its share would otherwise be read past its
        // end, or, when empty, never finish the property.
        if (chunk.size() < n) {
            set_last_error_code(ErrorCode::CommandResponseTooShort);
            return false;
        }
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
        remaining -= n;
    }
    return true;
}

bool Feature1807ConfigurableProperties::ReadPropertyChunk(std::vector<Byte>* chunk) {
    auto p = kit::request(*this, {.function = kReadChunk});
    if (!p) {
        return false;
    }
    // The whole reply is returned as the chunk, with no length check here.
    kit::output(chunk, std::move(*p));
    return true;
}

bool Feature1807ConfigurableProperties::WriteProperty(std::uint8_t property,
                                                      const std::vector<Byte>& data) {
    bool present = false;
    // Writing checks presence only; the readable and read-blocked bits are not consulted.
    if (!GetPropertyStatus(property, nullptr, nullptr, &present, nullptr)) {
        return false;
    }
    if (!present) {
        return refuse();
    }
    if (!SelectProperty(property, 0, 0)) {
        return false;
    }
    // Empty data sends no chunk requests, although the select has already gone out. For 40 bytes
    // the chunks are 16, 16 and 8.
    for (std::size_t at = 0; at < data.size(); at += kChunkBytes) {
        const auto end =
            data.begin() + static_cast<std::ptrdiff_t>(std::min(data.size(), at + kChunkBytes));
        if (!WritePropertyChunk(
                std::vector<Byte>(data.begin() + static_cast<std::ptrdiff_t>(at), end))) {
            return false;
        }
    }
    return true;
}

bool Feature1807ConfigurableProperties::WritePropertyChunk(const std::vector<Byte>& chunk) {
    // A chunk too large for one request fails before sending.
    if (!kit::params_fit(chunk)) {
        return false;
    }
    return kit::request(*this, {.function = kWriteChunk, .params = chunk}).has_value();
}

bool Feature1807ConfigurableProperties::PropertyCommand4(int value) {
    // Only the low byte of value is sent.
    return kit::request(*this, {.function = kCommand4, .params = {static_cast<Byte>(value & 0xFF)}})
        .has_value();
}

} // namespace portix
