#pragma once

#include "vxp_driver/directinput/DirectInputTypes.hpp"

namespace Norv::DirectInput {

// Checks a caller's DIEFFECT against DirectInput's ranges before anything of
// it is read for keeps. A description that passes can be merged into an
// effect record without reading past any of its arrays or blocks: at most
// two axes, a direction for every axis read, an envelope and a type-specific
// block of their full size.
class EffectValidator {
public:
    static bool accept(DWORD effect_id, const DIEFFECT* effect, DWORD flags);

private:
    static bool accept_block(DWORD effect_id, const DIEFFECT& effect);
};

} // namespace Norv::DirectInput
