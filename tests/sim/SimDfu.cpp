/*
 * Simulates firmware update across two features: a control feature that enters or leaves update
 * mode, and a data feature that takes the image. Entering update mode clears the image. Function 4
 * of the data feature then sets the expected size, data blocks follow in a rotating function
 * order, and verification compares the sizes. Function 5 leaves update mode and marks the device
 * restarted. All state is shared by both handlers under state_mutex_.
 */
#include "tests/sim/SimDfu.hpp"

#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include <algorithm>

namespace ffbtest {

namespace {

constexpr std::uint8_t kGuard[3] = {'N', 'R', 'V'};

// Params must be at least 7 bytes, with kGuard at offsets 4 to 6.
bool guarded(const Bytes& params) {
    return params.size() >= 7 &&
           std::equal(std::begin(kGuard), std::end(kGuard), params.begin() + 4);
}

// Reads four big-endian bytes starting at i.
std::uint32_t be32_at(const Bytes& p, std::size_t i) {
    return (static_cast<std::uint32_t>(be16_at(p, i)) << 16) | be16_at(p, i + 2);
}

} // namespace

FeatureReply SimDfu::status_reply(std::uint8_t status) const {
    const auto held = static_cast<std::uint32_t>(image_.size());
    // Every status reply is the image size held so far, as four big-endian bytes, followed by the
    // status byte.
    return FeatureReply::payload(
        {static_cast<std::uint8_t>(held >> 24), static_cast<std::uint8_t>(held >> 16),
         static_cast<std::uint8_t>(held >> 8), static_cast<std::uint8_t>(held), status});
}

FeatureReply SimDfu::control(const FeatureRequest& request) {
    std::lock_guard lock(state_mutex_);
    switch (request.function) {
    case 0: // enabled, two state bytes, "answers mode requests", three more
        return FeatureReply::payload(
            {static_cast<std::uint8_t>(update_mode_ ? 1 : 0), 0x00, 0x00, 0x01, 0x00, 0x00, 0x00});
    case 1:
        if (!guarded(request.params)) {
            return FeatureReply::error(frames::vxp20::kInvalidArgument);
        }
        // Byte 0 is non-zero to enter update mode and zero to leave it. Only entering resets the
        // expected size, image, block count and restart flag.
        update_mode_ = byte_at(request.params, 0) != 0;
        if (update_mode_) {
            expected_size_ = 0;
            image_.clear();
            blocks_ = 0;
            restarted_ = false;
        }
        return FeatureReply::payload({});
    default:
        return FeatureReply::error(frames::vxp20::kInvalidFunctionId);
    }
}

FeatureReply SimDfu::data(const FeatureRequest& request) {
    std::lock_guard lock(state_mutex_);
    if (request.function == 5) {
        // This is handled before the update-mode check. It only takes effect with byte 0 equal to
        // 1 while in update mode.
        if (byte_at(request.params, 0) == 1 && update_mode_) {
            update_mode_ = false;
            restarted_ = true;
        }
        return FeatureReply::payload({});
    }
    if (request.function > 5) {
        return FeatureReply::error(frames::vxp20::kInvalidFunctionId);
    }
    // Outside update mode, functions 0 to 4 all answer status kNotInUpdateMode.
    if (!update_mode_) {
        return status_reply(kNotInUpdateMode);
    }
    if (request.function == 4) {
        switch (byte_at(request.params, 0)) {
        case kStart:
            // Bytes 1 to 4 give the expected image size, and any blocks received before are
            // discarded.
            expected_size_ = be32_at(request.params, 1);
            image_.clear();
            blocks_ = 0;
            return status_reply(kOk);
        case kVerify:
            if (image_.size() != expected_size_) {
                return status_reply(kIncomplete);
            }
            // A verified image also raises event 0 on the data feature.
            return status_reply(kOk).then_notify(0, {0x00, 0x00, 0x00, 0x01});
        default:
            return FeatureReply::error(frames::vxp20::kInvalidArgument);
        }
    }
    // A data block: the function follows the running sequence 1, 2, 3, 0, ...
    if (request.function != ((blocks_ + 1) & 3)) {
        // For example, after 3 blocks only function 0 is accepted, and after 4 blocks function 1
        // is accepted.
        return status_reply(kOutOfSequence);
    }
    if (request.params.size() > kMaxBlock) {
        return FeatureReply::error(frames::vxp20::kInvalidArgument);
    }
    // The expected size is 0 until a start request, so any non-empty block before it is refused.
    if (image_.size() + request.params.size() > expected_size_) {
        return status_reply(kBeyondImage);
    }
    image_.insert(image_.end(), request.params.begin(), request.params.end());
    ++blocks_;
    return status_reply(kOk);
}

bool SimDfu::in_update_mode() const {
    std::lock_guard lock(state_mutex_);
    return update_mode_;
}

Bytes SimDfu::image() const {
    std::lock_guard lock(state_mutex_);
    return image_;
}

std::size_t SimDfu::blocks() const {
    std::lock_guard lock(state_mutex_);
    return blocks_;
}

bool SimDfu::restarted() const {
    std::lock_guard lock(state_mutex_);
    return restarted_;
}

std::shared_ptr<SimDfu> install_dfu(SimulatedVxpDevice& device) {
    // Both features are added only when missing, and both handlers share this one object.
    auto dfu = std::make_shared<SimDfu>();
    for (const auto id : {SimDfu::kControlId, SimDfu::kDataId}) {
        if (!device.index_of(id)) {
            device.add_feature(id);
        }
    }
    device.set_handler(SimDfu::kControlId,
                       [dfu](const FeatureRequest& r) { return dfu->control(r); });
    device.set_handler(SimDfu::kDataId, [dfu](const FeatureRequest& r) { return dfu->data(r); });
    return dfu;
}

} // namespace ffbtest
