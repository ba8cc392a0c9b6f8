// The fake device as the feature framework tests script it. Software id 1 and
// product id 0x1234 are what their expected frames and records are written for
// (byte 3 of a request reads 0x01 for function 0).
#pragma once

#include <memory>
#include <vector>

#include "core/Bytes.hpp"
#include "tests/sim/FakeDevice.hpp"

namespace ffbtest::features {

using portix::Byte;
using Bytes = std::vector<Byte>;
using ffbtest::FakeDevice;
using ffbtest::FakeOutcome;
using ffbtest::RecordedRequest;

inline std::shared_ptr<FakeDevice> make_device() {
    FakeDevice::Options options;
    options.software_id = 1;
    options.product_id = 0x1234;
    return FakeDevice::create(options);
}

} // namespace ffbtest::features
