// The name side of a simulated device: its built-in name and device type
// (0x0005), and its friendly name with the longest name it keeps and a default
// (0x0007). Name chunks are read at byte offsets; written chunks carry 15 name
// bytes, zero-filled, and a write at offset 0 starts a new name.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace ffbtest {

class SimulatedVxpDevice;

struct DeviceNamesOptions {
    std::string name = "Simulated Racing Wheel";
    std::uint8_t type = 0x08;
    std::string friendly_name = "My wheel";
    std::string default_friendly_name = "Racing Wheel";
    std::uint8_t max_friendly_name = 32;
};

class SimDeviceNames {
public:
    static constexpr std::uint16_t kNameTypeId = 0x0005;
    static constexpr std::uint16_t kFriendlyNameId = 0x0007;

    explicit SimDeviceNames(DeviceNamesOptions options);

    FeatureReply name_type(const FeatureRequest& request);
    FeatureReply friendly_name(const FeatureRequest& request);

    std::string current_friendly_name() const;

private:
    const DeviceNamesOptions options_;
    mutable std::mutex state_mutex_; // guards friendly_
    std::string friendly_;
};

// Adds 0x0005 and 0x0007 to the device's feature table and answers them.
std::shared_ptr<SimDeviceNames> install_device_names(SimulatedVxpDevice& device,
                                                     DeviceNamesOptions options = {});

} // namespace ffbtest
