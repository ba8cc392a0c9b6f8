// Stored properties of the simulated device, reached through feature 0x1807:
// a status per property, a selection, and 16-byte chunks read or written at
// the selection's running offset. Writes replace the property's bytes.
#pragma once

#include "tests/sim/SimTypes.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace ffbtest {

class SimulatedVxpDevice;

struct SimStoredProperty {
    bool present = true;
    bool readable = true;
    bool read_blocked = false;
    Bytes data;
};

class SimConfigurableProperties {
public:
    static constexpr std::uint16_t kFeatureId = 0x1807;

    explicit SimConfigurableProperties(std::map<std::uint8_t, SimStoredProperty> properties);

    FeatureReply handle(const FeatureRequest& request);

    Bytes data(std::uint8_t property) const;

private:
    mutable std::mutex state_mutex_; // guards every member below
    std::map<std::uint8_t, SimStoredProperty> properties_;
    std::uint8_t selected_ = 0;
    std::size_t offset_ = 0;
    bool writing_ = false;
};

// Adds 0x1807 to the device's feature table and answers it.
std::shared_ptr<SimConfigurableProperties>
install_configurable_properties(SimulatedVxpDevice& device,
                                std::map<std::uint8_t, SimStoredProperty> properties);

} // namespace ffbtest
