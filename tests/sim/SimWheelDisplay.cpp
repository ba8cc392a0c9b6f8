/*
 * Answers the display game data feature from a fixed list of six-byte layout descriptors. It
 * reports how many descriptors there are and returns each one, clears the screen to idle, and
 * accepts a layout only when its id matches a descriptor and enough content follows the id.
 * install registers handle with the device, and idle and shown let a test read the screen under
 * screen_mutex_.
 */
#include "tests/sim/SimWheelDisplay.hpp"

#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include <cstddef>

namespace ffbtest {

namespace {

// The bytes a layout of this descriptor takes after its id: its levels and the
// length bytes of its texts.
std::size_t content_length(const SimLayoutDescriptor& d) {
    // Types 1 and 2 and any unknown type fall to 0, so any content is accepted for them. Example:
    // {7, 5, 4, 6, 0, 0} needs 2 + 4 + 6 = 12 bytes after the id.
    switch (d[1]) {
    case 3:
        return 1;
    case 4:
        return 2 + d[2];
    case 5:
        return 2 + d[2] + d[3];
    case 6:
    case 7:
    case 8:
        return std::size_t{d[2]} + d[3];
    case 9:
    case 10:
        return std::size_t{d[2]} + d[3] + d[4] + d[5];
    default:
        return 0;
    }
}

} // namespace

SimWheelDisplay::SimWheelDisplay(std::vector<SimLayoutDescriptor> descriptors)
    : descriptors_(std::move(descriptors)) {}

std::shared_ptr<SimWheelDisplay> SimWheelDisplay::install(SimulatedVxpDevice& device,
                                                          std::vector<SimLayoutDescriptor> list) {
    auto display = std::make_shared<SimWheelDisplay>(std::move(list));
    const auto existing = device.index_of(kFeatureId);
    // An id already in the device's table keeps its index; only a new one is added.
    display->feature_index_ = existing ? *existing : device.add_feature(kFeatureId);
    device.set_handler(
        kFeatureId, [display](const FeatureRequest& request) { return display->handle(request); });
    return display;
}

bool SimWheelDisplay::idle() const {
    std::lock_guard<std::mutex> lock(screen_mutex_);
    return !shown_;
}

std::optional<SimWheelDisplay::Shown> SimWheelDisplay::shown() const {
    std::lock_guard<std::mutex> lock(screen_mutex_);
    return shown_;
}

FeatureReply SimWheelDisplay::handle(const FeatureRequest& request) {
    const Bytes& p = request.params;
    switch (request.function) {
    case 0:
        // The count is descriptors_.size(), so a type-0 entry in the list is counted too.
        return FeatureReply::payload({static_cast<std::uint8_t>(descriptors_.size())});
    case 1: {
        // Empty params read descriptor 0. descriptors_ is const, so no lock is taken here.
        const std::size_t i = p.empty() ? 0 : p[0];
        if (i >= descriptors_.size()) {
            return FeatureReply::error(frames::vxp20::kOutOfRange);
        }
        return FeatureReply::payload(Bytes(descriptors_[i].begin(), descriptors_[i].end()));
    }
    case 2: {
        std::lock_guard<std::mutex> lock(screen_mutex_);
        shown_.reset();
        return FeatureReply::payload({});
    }
    case 3: {
        if (p.empty()) {
            return FeatureReply::error(frames::vxp20::kInvalidArgument);
        }
        for (const auto& d : descriptors_) {
            if (d[1] == 0) {
                break;
            }
            // p is not empty here, so p.size() - 1 cannot wrap. A descriptor with the right id but
            // too little content is skipped, and a later one with the same id may still match.
            // Descriptors after a type-0 entry are never looked at.
            if (d[0] != p[0] || p.size() - 1 < content_length(d)) {
                continue;
            }
            std::lock_guard<std::mutex> lock(screen_mutex_);
            shown_ = Shown{p[0], Bytes(p.begin() + 1, p.end())};
            return FeatureReply::payload({});
        }
        return FeatureReply::error(frames::vxp20::kInvalidArgument);
    }
    default:
        return FeatureReply::error(frames::vxp20::kInvalidFunctionId);
    }
}

} // namespace ffbtest
