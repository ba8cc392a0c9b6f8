/*
 * Implements the multi-lightbar feature: two capability queries and one parameter setter, each
 * sent through kit::request_async with a function index and returned as a future. Each query's
 * reply is decoded by a lambda that masks payload byte 0. The setter packs its arguments into a
 * fixed 16-byte block.
 */
#include "features/power_lighting/Feature8088MultiLightbar.hpp"

#include "core/make_ready_future.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

constexpr int kGetCapabilities = 0;
constexpr int kGetLightbarCapabilities = 1;
constexpr int kSetParams = 2;

// Parameter block size: one header byte plus five 3-byte entries (1 + 3 * 5 = 16).
constexpr std::size_t kBlock = 16;
constexpr std::size_t kMaxEntries = 5;

} // namespace

Feature8088MultiLightbar::Feature8088MultiLightbar(int feature_id, int feature_index,
                                                   std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// min_length 1 guarantees that p[0] exists; only its low 4 bits are kept.
future<unsigned char> Feature8088MultiLightbar::getCapabilities() {
    return kit::request_async(
        *this, {.function = kGetCapabilities, .min_length = 1},
        "decoding Feature8088MultiLightbar::getCapabilities response",
        [](const std::vector<Byte>& p) { return static_cast<unsigned char>(p[0] & 0x0F); });
}

// Sends the lightbar index as the only parameter and keeps the low 5 bits of the reply's first
// byte.
future<unsigned char> Feature8088MultiLightbar::GetLightbarCapabilities(const Byte& lightbar) {
    return kit::request_async(
        *this, {.function = kGetLightbarCapabilities, .params = {lightbar}, .min_length = 1},
        "decoding Feature8088MultiLightbar::GetLightbarCapabilities response",
        [](const std::vector<Byte>& p) { return static_cast<unsigned char>(p[0] & 0x1F); });
}

future<void> Feature8088MultiLightbar::SetLightbarParams(LightbarParams params) {
    // More than five entries would run past the 16-byte block, so the future fails with
    // InvalidArgument and nothing is sent.
    if (params.entries.size() > kMaxEntries) {
        return make_exceptional_future<void>(
            std::make_exception_ptr(PortixExceptionVxp20InvalidArgument()));
    }
    std::vector<Byte> block(kBlock, 0);
    // first goes in bits 0-3, third in bits 4-5 and second in bits 6-7; e.g. first 5, second 2,
    // third 1 gives 0x05 | 0x10 | 0x80 = 0x95.
    block[0] = static_cast<Byte>((params.first & 0x0F) | ((params.third & 0x03) << 4) |
                                 ((params.second & 0x03) << 6));
    // Entry k fills bytes 1 + 3k to 3 + 3k, so five entries end at byte 15; slots with no entry
    // stay zero.
    for (std::size_t k = 0; k < params.entries.size(); ++k) {
        for (std::size_t b = 0; b < 3; ++b) {
            block[1 + 3 * k + b] = params.entries[k][b];
        }
    }
    return kit::request_async(*this, {.function = kSetParams, .params = std::move(block)},
                              "decoding Feature8088MultiLightbar::SetLightbarParams response");
}

} // namespace portix
