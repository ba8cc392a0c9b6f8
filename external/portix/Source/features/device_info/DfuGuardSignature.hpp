#pragma once

#include <vector>

#include "core/Bytes.hpp"

namespace portix {

// The three bytes that close every firmware-update mode request of features
// 0x00C0 to 0x00C3, so that a stray write cannot switch a device into (or out
// of) its firmware-update mode.
inline constexpr Byte kDfuGuardSignature[3] = {'N', 'R', 'V'};

// `params` followed by the guard signature.
inline std::vector<Byte> with_dfu_guard(std::vector<Byte> params) {
    params.insert(params.end(), std::begin(kDfuGuardSignature), std::end(kDfuGuardSignature));
    return params;
}

} // namespace portix
