/*
 * Declares the gearflip-with-torque feature. It has a capability getter yielding one flag and
 * three byte values, and a mode getter and setter over mode, mode value and torque value. The
 * setter reports the device's answer through its out-pointers.
 */
#pragma once

#include <memory>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature2111GearflipWithTunableTorque.hpp"

namespace portix {

class Feature2111GearflipWithTunableTorque
    : public Feature,
      public FeatureCreator<Feature2111GearflipWithTunableTorque>,
      public IFeature2111GearflipWithTunableTorque {
public:
    Feature2111GearflipWithTunableTorque(int feature_id, int feature_index,
                                         std::weak_ptr<IDevice> device, int protocol_kind);

    bool GetCapabilities(bool* flag, std::uint8_t* value0, std::uint8_t* value1,
                         std::uint8_t* value2) override;
    bool GetMode(std::uint32_t* mode, std::uint8_t* modeValue, std::uint8_t* torqueValue) override;
    bool SetMode(std::uint32_t mode, std::uint8_t modeValue, std::uint8_t torqueValue,
                 std::uint32_t* outMode, std::uint8_t* outModeValue,
                 std::uint8_t* outTorqueValue) override;
};

} // namespace portix
