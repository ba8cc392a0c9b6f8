// Multi-lightbar (0x8088): the capability masks and the 16-byte parameter
// block of at most five entries.

#include <gtest/gtest.h>

#include <vector>

#include "core/LastError.hpp"
#include "features/power_lighting/Feature8088MultiLightbar.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Lightbar = IIFeature8088MultiLightbar;

constexpr std::uint8_t kIndex = 13;

struct Fixture {
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<Feature8088MultiLightbar> feature =
        device->make<Feature8088MultiLightbar>(0x8088, kIndex);
};

// Entry k holds bytes 3k+1, 3k+2 and 3k+3, so params(5) fills block bytes 1-15 with 1 to 15 in
// order.
Lightbar::LightbarParams params(std::size_t entries) {
    Lightbar::LightbarParams p{0x1A, 0x03, 0x02, {}};
    for (std::size_t k = 0; k < entries; ++k) {
        const auto b = static_cast<Byte>(3 * k + 1);
        p.entries.push_back({b, static_cast<Byte>(b + 1), static_cast<Byte>(b + 2)});
    }
    return p;
}

// The block's first byte packs the three fields: the first field's low four bits in bits 0-3, the
// third's low two in bits 4-5 and the second's low two in bits 6-7. {0x1A, 0x03, 0x02} gives 0x0A
// | 0x20 | 0xC0 = 0xEA, and {0xF5, 0xFE, 0xFFFFFFF1} gives 0x05 | 0x10 | 0x80 = 0x95.
TEST(MultiLightbarFeature, RequestFrames) {
    struct Case {
        const char* what;
        std::function<void(Lightbar&)> call;
        Bytes frame;
    } cases[] = {
        {"getCapabilities", [](Lightbar& l) { get_in_time(l.getCapabilities()); },
         request_frame(kIndex, 0)},
        {"GetLightbarCapabilities(3)",
         [](Lightbar& l) { get_in_time(l.GetLightbarCapabilities(3)); },
         request_frame(kIndex, 1, {0x03})},
        {"SetLightbarParams, no entries",
         [](Lightbar& l) { get_in_time(l.SetLightbarParams(params(0))); },
         request_frame(kIndex, 2, {0xEA, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"SetLightbarParams, two entries",
         [](Lightbar& l) { get_in_time(l.SetLightbarParams(params(2))); },
         request_frame(kIndex, 2, {0xEA, 1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"SetLightbarParams, five entries fill the block",
         [](Lightbar& l) { get_in_time(l.SetLightbarParams(params(5))); },
         request_frame(kIndex, 2, {0xEA, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15})},
        {"SetLightbarParams, only the low bits of the fields",
         [](Lightbar& l) {
             get_in_time(l.SetLightbarParams({0xF5, 0xFE, 0xFFFFFFF1, {}}));
         },
         request_frame(kIndex, 2, {0x95, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // Each call gets a one-byte answer. Entries not given are sent as zeros, so the block is
        // 16 bytes in every case.
        f.device->script_payloads({{0x01}});
        c.call(*f.feature);
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{c.frame});
        // None of these requests carries a check function.
        EXPECT_FALSE(f.device->requests().at(0).has_check);
    }
}

TEST(MultiLightbarFeature, CapabilitiesAreMasked) {
    Fixture f;
    f.device->script_payloads({{0xF7}, {0xF7}});
    // With 0xF7, getCapabilities keeps the low three bits (0x07) and GetLightbarCapabilities the
    // low five (0x17).
    EXPECT_EQ(get_in_time(f.feature->getCapabilities()), 0x07);
    EXPECT_EQ(get_in_time(f.feature->GetLightbarCapabilities(1)), 0x17);

    // Device error 5 surfaces as PortixExceptionVxp20NotAllowed, thrown when the future is read.
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_THROW(get_in_time(f.feature->getCapabilities()), PortixExceptionVxp20NotAllowed);
}

TEST(MultiLightbarFeature, EmptyCapabilityRepliesFail) {
    // A reply of the four header bytes carries no payload at all.
    Fixture f;
    f.device->script(FakeOutcome::frame({0x10, 0xFF, kIndex, 0x01}));
    EXPECT_THROW(get_in_time(f.feature->getCapabilities()), PortixExceptionCommandResponseTooShort);
    f.device->script(FakeOutcome::frame({0x10, 0xFF, kIndex, 0x11}));
    EXPECT_THROW(get_in_time(f.feature->GetLightbarCapabilities(1)),
                 PortixExceptionCommandResponseTooShort);
}

TEST(MultiLightbarFeature, MoreThanFiveEntriesAreRefusedBeforeSending) {
    for (const std::size_t n : {std::size_t{6}, std::size_t{40}}) {
        SCOPED_TRACE(n);
        Fixture f;
        auto refused = f.feature->SetLightbarParams(params(n));
        // The refused future is ready at once and no frame is sent, for six entries as for forty.
        EXPECT_TRUE(refused.is_ready());
        EXPECT_THROW(get_in_time(refused), PortixExceptionVxp20InvalidArgument);
        EXPECT_TRUE(f.device->frames().empty());
    }
}

} // namespace
} // namespace ffbtest::features
