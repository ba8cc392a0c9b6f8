#pragma once

#include <cstdint>

namespace Norv::Portix {

// Wheels whose damper is felt twice as strongly as the others': they get
// half the coefficients and a dead band of at least 0.1.
inline bool softened_damper(int product_id) {
    switch (product_id) {
    case 0x1A30:
        return true;
    default:
        return false;
    }
}

} // namespace Norv::Portix
