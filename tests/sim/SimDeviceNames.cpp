/*
 * Implements the two name features of a simulated device. 0x0005 reads the fixed built-in name in
 * 16-byte windows and reports the device type. 0x0007 reads, writes and resets a friendly name
 * kept in friendly_ under state_mutex_. Both handlers are installed as lambdas holding one shared
 * SimDeviceNames.
 */
#include "tests/sim/SimDeviceNames.hpp"

#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include <algorithm>

namespace ffbtest {

namespace {

constexpr std::size_t kNameChunk = 16;
// Friendly-name reads return 15 name bytes after an echoed offset byte, giving 16 bytes in all.
constexpr std::size_t kFriendlyChunk = 15;

// Up to `count` bytes of `text` from `offset`, zero-filled to `count`.
Bytes window(const std::string& text, std::size_t offset, std::size_t count) {
    // For example, window("My wheel", 4, 15) gives "heel" followed by 11 zero bytes. An offset at
    // or past the end gives all zeros.
    Bytes out(count, 0x00);
    for (std::size_t i = 0; i < count && offset + i < text.size(); ++i) {
        out[i] = static_cast<std::uint8_t>(text[offset + i]);
    }
    return out;
}

std::uint8_t length_of(const std::string& text) {
    // Lengths go in one byte, so names over 255 bytes report 255.
    return static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), 0xFF));
}

} // namespace

SimDeviceNames::SimDeviceNames(DeviceNamesOptions options)
    : options_(std::move(options)), friendly_(options_.friendly_name) {}

// This takes no lock because it reads only the const options_.
FeatureReply SimDeviceNames::name_type(const FeatureRequest& request) {
    switch (request.function) {
    case 0:
        return FeatureReply::payload({length_of(options_.name)});
    case 1:
        return FeatureReply::payload(window(options_.name, byte_at(request.params, 0), kNameChunk));
    case 2:
        return FeatureReply::payload({options_.type});
    default:
        return FeatureReply::error(frames::vxp20::kInvalidFunctionId);
    }
}

FeatureReply SimDeviceNames::friendly_name(const FeatureRequest& request) {
    std::lock_guard lock(state_mutex_);
    // Byte 0 is the offset for reads and writes alike.
    const std::uint8_t offset = byte_at(request.params, 0);
    switch (request.function) {
    case 0:
        // The reply is current length, longest allowed length, then default length.
        return FeatureReply::payload({length_of(friendly_), options_.max_friendly_name,
                                      length_of(options_.default_friendly_name)});
    case 1:
    case 2: {
        Bytes out{offset};
        const Bytes chunk =
            window(request.function == 1 ? friendly_ : options_.default_friendly_name, offset,
                   kFriendlyChunk);
        out.insert(out.end(), chunk.begin(), chunk.end());
        return FeatureReply::payload(out);
    }
    case 3: {
        const Bytes chunk = bytes_from(request.params, 1);
        // The written text ends at the first zero byte, or at the chunk's end when there is none.
        const auto end = std::find(chunk.begin(), chunk.end(), std::uint8_t{0});
        const std::size_t used = static_cast<std::size_t>(end - chunk.begin());
        // A write must fit in 15 bytes, stay within the maximum, and start no later than the
        // current end, so it can leave no gap.
        if (chunk.size() > kFriendlyChunk || offset + used > options_.max_friendly_name ||
            offset > friendly_.size()) {
            return FeatureReply::error(frames::vxp20::kInvalidArgument);
        }
        // Truncating at the offset makes any write replace the tail. For example, "My wheel" with
        // "car" at offset 3 becomes "My car".
        friendly_.resize(offset);
        friendly_.append(chunk.begin(), end);
        return FeatureReply::payload({});
    }
    case 4:
        friendly_ = options_.default_friendly_name;
        return FeatureReply::payload({});
    default:
        return FeatureReply::error(frames::vxp20::kInvalidFunctionId);
    }
}

std::string SimDeviceNames::current_friendly_name() const {
    std::lock_guard lock(state_mutex_);
    return friendly_;
}

std::shared_ptr<SimDeviceNames> install_device_names(SimulatedVxpDevice& device,
                                                     DeviceNamesOptions options) {
    auto names = std::make_shared<SimDeviceNames>(std::move(options));
    for (const auto id : {SimDeviceNames::kNameTypeId, SimDeviceNames::kFriendlyNameId}) {
        if (!device.index_of(id)) {
            device.add_feature(id);
        }
    }
    device.set_handler(SimDeviceNames::kNameTypeId,
                       [names](const FeatureRequest& r) { return names->name_type(r); });
    device.set_handler(SimDeviceNames::kFriendlyNameId,
                       [names](const FeatureRequest& r) { return names->friendly_name(r); });
    return names;
}

} // namespace ffbtest
