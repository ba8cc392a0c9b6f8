/*
 * Simulates an RPM indicator LED row: a list of allowed modes with one current mode, a value per
 * LED sized led_count, and three 16-bit RPM values. handle answers every function under
 * row_mutex_, packing and unpacking LED values through sim_leds for the configured format.
 * change_mode lets a test switch the mode as the wheel itself would, then notifies the host.
 */
#include "tests/sim/SimWheelRpmIndicator.hpp"

#include "tests/sim/SimLedValues.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include <algorithm>
#include <cstddef>

namespace ffbtest {

SimWheelRpmIndicator::SimWheelRpmIndicator(SimulatedVxpDevice& device, Options options)
    : device_(device), options_(std::move(options)), mode_(options_.mode),
      leds_(options_.led_count, 0) {}

std::shared_ptr<SimWheelRpmIndicator> SimWheelRpmIndicator::install(SimulatedVxpDevice& device,
                                                                    Options options) {
    auto row = std::make_shared<SimWheelRpmIndicator>(device, std::move(options));
    const auto existing = device.index_of(kFeatureId);
    row->feature_index_ = existing ? *existing : device.add_feature(kFeatureId);
    device.set_handler(kFeatureId,
                       [row](const FeatureRequest& request) { return row->handle(request); });
    return row;
}

std::uint8_t SimWheelRpmIndicator::mode() const {
    std::lock_guard<std::mutex> lock(row_mutex_);
    return mode_;
}

std::vector<int> SimWheelRpmIndicator::leds() const {
    std::lock_guard<std::mutex> lock(row_mutex_);
    return leds_;
}

std::array<std::uint16_t, 3> SimWheelRpmIndicator::rpm() const {
    std::lock_guard<std::mutex> lock(row_mutex_);
    return rpm_;
}

void SimWheelRpmIndicator::change_mode(std::uint8_t mode) {
    {
        std::lock_guard<std::mutex> lock(row_mutex_);
        mode_ = mode;
    }
    // The notification is queued after the lock is released, so the device is never called with
    // row_mutex_ held. The mode is not checked against the listed modes.
    device_.queue_notification(feature_index_, 0, {mode});
}

FeatureReply SimWheelRpmIndicator::handle(const FeatureRequest& request) {
    std::lock_guard<std::mutex> lock(row_mutex_);
    const Bytes& p = request.params;
    switch (request.function) {
    case 0:
        return FeatureReply::payload({options_.format, options_.led_count,
                                      static_cast<std::uint8_t>(options_.modes.size())});
    case 1:
        return FeatureReply::payload(Bytes(options_.modes.begin(), options_.modes.end()));
    case 2:
        return FeatureReply::payload({mode_});
    case 3:
        // Only a mode from options_.modes is accepted, and the reply echoes it.
        if (std::find(options_.modes.begin(), options_.modes.end(), byte_at(p, 0)) ==
            options_.modes.end()) {
            return FeatureReply::error(frames::vxp20::kInvalidArgument);
        }
        mode_ = byte_at(p, 0);
        return FeatureReply::payload({mode_});
    case 4: {
        const auto count = static_cast<std::uint8_t>(
            sim_leds::fitting(options_.format, std::min<std::size_t>(byte_at(p, 1), leds_.size())));
        Bytes out{byte_at(p, 0), count};
        sim_leds::encode(options_.format, count, out, leds_);
        return FeatureReply::payload(out);
    }
    case 5: {
        const auto values = sim_leds::decode(options_.format, byte_at(p, 1), bytes_from(p, 2));
        // Decoded values beyond the row are dropped, and LEDs past the decoded values keep their
        // old values.
        std::copy_n(values.begin(), std::min(values.size(), leds_.size()), leds_.begin());
        return FeatureReply::payload({});
    }
    case 6:
        for (std::size_t i = 0; i < 3; ++i) {
            // Six big-endian bytes give three values: {0x1F, 0x40, ...} sets rpm_[0] to 8000.
            rpm_[i] = static_cast<std::uint16_t>(byte_at(p, 2 * i) << 8 | byte_at(p, 2 * i + 1));
        }
        return FeatureReply::payload({});
    case 7: {
        Bytes out;
        // Returned in the same order and byte layout that function 6 takes them.
        for (const auto v : rpm_) {
            out.push_back(static_cast<std::uint8_t>(v >> 8));
            out.push_back(static_cast<std::uint8_t>(v));
        }
        return FeatureReply::payload(out);
    }
    default:
        return FeatureReply::error(frames::vxp20::kInvalidFunctionId);
    }
}

} // namespace ffbtest
