/*
 * Answers feature 0x1807 for a simulated device, holding stored properties by number. Function 0
 * gives a property's status, and function 1 selects a property and resets the running offset and
 * write mode. After that, function 2 reads and function 3 writes that selection chunk by chunk.
 * Every call runs under state_mutex_, and data() gives tests the current bytes.
 */
#include "tests/sim/SimConfigurableProperties.hpp"

#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include <algorithm>

namespace ffbtest {

namespace {

constexpr std::size_t kChunkBytes = 16;

} // namespace

SimConfigurableProperties::SimConfigurableProperties(
    std::map<std::uint8_t, SimStoredProperty> properties)
    : properties_(std::move(properties)) {}

FeatureReply SimConfigurableProperties::handle(const FeatureRequest& request) {
    std::lock_guard lock(state_mutex_);
    // Byte 0 names the property. It reads as 0 when there are no params.
    const std::uint8_t property = request.params.empty() ? 0 : request.params[0];
    switch (request.function) {
    case 0: { // status: flags, size big-endian
        const auto it = properties_.find(property);
        if (it == properties_.end()) {
            // An unknown property reports all flags clear and size 0 rather than an error.
            return FeatureReply::payload({0x00, 0x00, 0x00});
        }
        const auto& p = it->second;
        const auto size = static_cast<std::uint16_t>(p.data.size());
        // Flags are bit 0 present, bit 1 readable and bit 2 read_blocked. For example, a present,
        // readable 300-byte property reads 0x03 0x01 0x2C.
        return FeatureReply::payload(
            {static_cast<std::uint8_t>((p.present ? 0x01 : 0) | (p.readable ? 0x02 : 0) |
                                       (p.read_blocked ? 0x04 : 0)),
             static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)});
    }
    case 1: // select
        if (properties_.count(property) == 0) {
            return FeatureReply::error(frames::vxp20::kOutOfRange);
        }
        // Selecting rewinds the offset and ends write mode, so the next write chunk starts the
        // bytes over.
        selected_ = property;
        offset_ = 0;
        writing_ = false;
        return FeatureReply::payload({});
    case 2: { // the next 16 bytes of the selection
        const auto& data = properties_[selected_].data;
        // Both ends are clamped to the data size, so reads past the end return an empty chunk. For
        // example, 40 bytes read as 16, 16, 8, then empty.
        const std::size_t from = std::min(offset_, data.size());
        const std::size_t to = std::min(from + kChunkBytes, data.size());
        offset_ = to;
        return FeatureReply::payload(Bytes(data.begin() + static_cast<std::ptrdiff_t>(from),
                                           data.begin() + static_cast<std::ptrdiff_t>(to)));
    }
    case 3: { // the next chunk of a write: the first one replaces the bytes
        auto& data = properties_[selected_].data;
        // Only the first write after a select clears the data. Later chunks append all of their
        // params bytes.
        if (!writing_) {
            data.clear();
            writing_ = true;
        }
        data.insert(data.end(), request.params.begin(), request.params.end());
        return FeatureReply::payload({});
    }
    // Function 4 is acknowledged without changing any state.
    case 4:
        return FeatureReply::payload({});
    default:
        return FeatureReply::error(frames::vxp20::kInvalidFunctionId);
    }
}

Bytes SimConfigurableProperties::data(std::uint8_t property) const {
    std::lock_guard lock(state_mutex_);
    const auto it = properties_.find(property);
    return it == properties_.end() ? Bytes{} : it->second.data;
}

std::shared_ptr<SimConfigurableProperties>
install_configurable_properties(SimulatedVxpDevice& device,
                                std::map<std::uint8_t, SimStoredProperty> properties) {
    auto sim = std::make_shared<SimConfigurableProperties>(std::move(properties));
    // The 0x1807 entry is added only when missing, so the device's existing index is kept.
    if (!device.index_of(SimConfigurableProperties::kFeatureId)) {
        device.add_feature(SimConfigurableProperties::kFeatureId);
    }
    device.set_handler(SimConfigurableProperties::kFeatureId,
                       [sim](const FeatureRequest& r) { return sim->handle(r); });
    return sim;
}

} // namespace ffbtest
