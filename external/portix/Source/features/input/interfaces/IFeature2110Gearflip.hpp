/*
 * Feature 0x2110 uses the shared mode-shift interface as is, adding nothing.
 */
#pragma once

#include "features/input/interfaces/IFeature211XGearflipBase.hpp"

namespace portix {

class IFeature2110Gearflip : public IFeature211XGearflipBase {
public:
    ~IFeature2110Gearflip() override = default;
};

} // namespace portix
