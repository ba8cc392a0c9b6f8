// The wheel a driver plays on: the simulated device with its force feedback,
// RPM indicator and display features, and what reached its force feedback.
#pragma once

#include "tests/sim/SimWheelDisplay.hpp"
#include "tests/sim/SimWheelForceFeedback.hpp"
#include "tests/sim/SimWheelRpmIndicator.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ffbtest::vxp {

// One request of feature 0x8123 as the wheel received it.
struct ForceFrame {
    std::uint8_t function = 0;
    Bytes params; // the whole frame after its four header bytes

    // "f<function>" and the bytes the function carries, in hex; padding
    // that is not zero shows after a "|".
    std::string text() const {
        static const char digits[] = "0123456789ABCDEF";
        std::string out = "f" + std::to_string(function);
        const std::size_t length = carried();
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (i >= length && params[i] == 0) {
                continue;
            }
            out += i == length ? " |" : " ";
            out += digits[params[i] >> 4];
            out += digits[params[i] & 0x0F];
        }
        return out;
    }

    // How many parameter bytes the function carries.
    std::size_t carried() const {
        switch (function) {
        case 2:
            switch (params.empty() ? 0xFF : params[1] & 0x0F) {
            case 0:
                return 16;
            case 1:
            case 2:
            case 3:
            case 4:
            case 5:
                return 22;
            default:
                return 18;
            }
        case 3:
        case 6:
            return 2;
        case 4:
            return 1;
        case 8:
            return 4;
        default:
            return 0;
        }
    }
};

struct SimulatedWheel {
    // Layout A on the display, 10 LEDs of one byte each on the RPM indicator.
    SimulatedWheel() {
        force = install_wheel_force_feedback(*device);
        SimWheelRpmIndicator::Options leds;
        leds.format = 2;
        rpm = install_wheel_rpm_indicator(*device, leds);
        display = install_wheel_display(*device, {{1, 1, 0, 0, 0, 0}});
    }

    // Every frame of feature 0x8123 received so far, in order.
    std::vector<ForceFrame> force_frames() const {
        std::vector<ForceFrame> frames;
        for (const FeatureRequest& request : device->received_requests()) {
            if (request.feature_id == SimWheelForceFeedback::kFeatureId) {
                frames.push_back({request.function, request.params});
            }
        }
        return frames;
    }

    std::shared_ptr<SimulatedVxpDevice> device = std::make_shared<SimulatedVxpDevice>();
    std::shared_ptr<SimWheelForceFeedback> force;
    std::shared_ptr<SimWheelRpmIndicator> rpm;
    std::shared_ptr<SimWheelDisplay> display;
};

} // namespace ffbtest::vxp
