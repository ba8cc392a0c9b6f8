/*
 * Implements IFeature0002EngTest's one request as function 0, with the command and its data packed
 * into a single parameter block.
 */
#include "features/arbalest/Feature0002EngTest.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature0002EngTest::Feature0002EngTest(int feature_id, int feature_index,
                                       std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// For command 0x0102 and data {0xAA, 0xBB}, the parameters are 01 02 02 AA BB.
future<void> Feature0002EngTest::sendTestCommand(std::uint16_t command, std::vector<Byte> data) {
    // [command high, command low, count, data...]
    std::vector<Byte> params{static_cast<Byte>(command >> 8), static_cast<Byte>(command),
                             static_cast<Byte>(data.size())};
    params.insert(params.end(), data.begin(), data.end());
    return kit::request_async(*this, {.function = 0, .params = std::move(params)},
                              "ignoring Feature0002EngTest::sendTestCommand response");
}

} // namespace portix
