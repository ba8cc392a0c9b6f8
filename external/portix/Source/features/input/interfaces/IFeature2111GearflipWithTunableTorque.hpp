/*
 * Feature 0x2111 takes the shared mode-shift interface unchanged, torque value and capabilities
 * included.
 */
#pragma once

#include "features/input/interfaces/IFeature211XGearflipBase.hpp"

namespace portix {

class IFeature2111GearflipWithTunableTorque : public IFeature211XGearflipBase {
public:
    ~IFeature2111GearflipWithTunableTorque() override = default;
};

} // namespace portix
