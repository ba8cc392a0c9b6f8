/*
 * Works out a joystick spring's dead-band edges from the axis calibration as bytes.
 */
#include "legacy_driver/effects/conditions/CJoystickSpringEffect.hpp"

#include "legacy_driver/math/MulDiv.hpp"

#include <algorithm>

void CJoystickSpringEffect::Edges(const DICONDITION& c, uint32_t minimum, uint32_t centre,
                                  uint32_t maximum, uint8_t& lower, uint8_t& upper) {
    const uint32_t range = maximum - minimum;
    // The offset spans half the range, the dead band the full range halved, both about the centre;
    // with minimum 0, maximum 65535, centre 32768, offset and band 0, shifting by 8 gives 128 for
    // both.
    const int64_t off = Kestle::MulDiv(c.lOffset, static_cast<int32_t>(range / 2), DI_FFNOMINALMAX);
    const int64_t d = Kestle::MulDiv(c.lDeadBand, static_cast<int32_t>(range), DI_FFNOMINALMAX) / 2;
    const int64_t low = (off - d + centre) >> 8;
    const int64_t high = (off + d + centre) >> 8;
    lower = static_cast<uint8_t>(std::clamp<int64_t>(low, 0, 255));
    upper = static_cast<uint8_t>(std::clamp<int64_t>(high, 0, 255));
}
