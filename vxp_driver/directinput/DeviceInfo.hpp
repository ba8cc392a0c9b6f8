#pragma once

#include "vxp_driver/directinput/DirectInputTypes.hpp"

#include <cstdint>
#include <string>

namespace Norv::DirectInput {

// The identity DirectInput gives a device when it announces it.
struct DeviceInfo {
    static constexpr std::uint32_t NoExternalId = 0xFFFFFFFF;

    std::uint32_t direct_input_version = 0;
    std::uint32_t external_id = NoExternalId;
    std::uint32_t internal_id = 0;
    GUID instance{};
    std::wstring interface_path;

    bool has_external_id() const { return external_id != NoExternalId; }
};

} // namespace Norv::DirectInput
