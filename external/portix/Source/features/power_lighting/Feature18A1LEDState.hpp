/*
 * Declares the LED state feature on the Feature base, its FeatureCreator mixin and its interface.
 * It exposes static Pack and Unpack so that the 5-byte flag layout can be used without a device.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature18A1LEDState.hpp"

namespace portix {

class Feature18A1LEDState : public Feature,
                            public FeatureCreator<Feature18A1LEDState>,
                            public IFeature18A1LEDState {
public:
    Feature18A1LEDState(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                        int protocol_kind);

    // Same decoding as GetLedFlags1; only the function number sent differs.
    bool GetLedFlags0(LedFlags* flags) override;
    bool GetLedFlags1(LedFlags* flags) override;
    bool SetLedFlags(const LedFlags* flags) override;

    // Flags 0-5 in byte 0 bits 0-5, byte 1 unused, flags 6-29 in bytes 2-4.
    static std::vector<Byte> Pack(const LedFlags& flags);
    // The reverse of Pack; it ignores byte 1.
    static LedFlags Unpack(const std::vector<Byte>& bytes);

private:
    // Sends the given function number with no parameters.
    bool GetFlags(int function, LedFlags* flags);
};

} // namespace portix
