#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/future.hpp"

namespace portix {

// Engineering test (Arbalest 0x0002): hands the device a test command with a
// block of data. The host does not look at the answer; it only learns whether
// the device answered.
class IIFeature0002EngTest {
public:
    virtual ~IIFeature0002EngTest() = default;
    // The count byte carries the low eight bits of the data length; all of the
    // data is sent.
    virtual future<void> sendTestCommand(std::uint16_t command, std::vector<Byte> data) = 0;
};

class IFeature0002EngTest : public IIFeature0002EngTest {
public:
    ~IFeature0002EngTest() override = default;
};

} // namespace portix
