#pragma once

#include "vxp_driver/directinput/DirectInputTypes.hpp"
#include "vxp_driver/directinput/EffectKind.hpp"
#include "vxp_driver/directinput/EffectParameters.hpp"

namespace Norv::DirectInput {

// Turns a merged effect description into the wheel's parameter block:
// levels scaled to -1..1, times in milliseconds. Only the parts that `flags`
// names are converted; the other words of `block` keep their values.
class EffectConverter {
public:
    static void convert(const EffectKind& kind, const DIEFFECT& effect, DWORD flags,
                        EffectParameters& block);

private:
    static void convert_envelope(const DIEFFECT& effect, float gain, EffectParameters& block,
                                 const EnvelopeWords& words);
};

} // namespace Norv::DirectInput
