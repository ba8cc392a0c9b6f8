// Combined pedals (0x80D0): the setting, its switch and its change event.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/wheel/Feature80D0CombinedPedals.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// Feature index carried by every request frame here and given to the feature at construction.
constexpr std::uint8_t kIndex = 7;

struct Fixture {
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<Feature80D0CombinedPedals> pedals =
        device->make<Feature80D0CombinedPedals>(0x80D0, kIndex);
};

// The first payload answers the query with bit 0 set and the second answers the set; the query
// goes out as function 0 without parameters and the set as function 1 with the value byte.
TEST(CombinedPedalsFeature, RequestFrames) {
    Fixture f;
    f.device->script_payloads({{0x01}, {}});
    EXPECT_TRUE(f.pedals->IsCombinedPedalsEnabled());
    f.pedals->SetCombinedPedals(0x01);
    EXPECT_EQ(f.device->frames(),
              (std::vector<Bytes>{request_frame(kIndex, 0), request_frame(kIndex, 1, {0x01})}));
}

// Only bit 0 decides: 0x02 reads as disabled and 0x03 as enabled. Every failure also reads as
// false, so only the last error tells it apart: device error 5 maps to Vxp20NotAllowed, a reply
// from another index to Failure, a two-byte frame to CommandResponseTooShort, and a good answer
// leaves Success.
TEST(CombinedPedalsFeature, EnabledOnlyForBitZeroOfASuccessfulAnswer) {
    struct Case {
        const char* what;
        FakeOutcome reply;
        bool enabled;
        ErrorCode code;
    } cases[] = {
        {"02", FakeOutcome::payload({0x02}), false, ErrorCode::Success},
        {"03", FakeOutcome::payload({0x03}), true, ErrorCode::Success},
        {"device error", FakeOutcome::device_error(5), false, ErrorCode::Vxp20NotAllowed},
        {"reply of another index", reply_from_index(kIndex + 1, 0), false, ErrorCode::Failure},
        {"reply shorter than a report", FakeOutcome::frame({0x10, 0xFF}), false,
         ErrorCode::CommandResponseTooShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.device->script(c.reply);
        EXPECT_EQ(f.pedals->IsCombinedPedalsEnabled(), c.enabled);
        EXPECT_EQ(last_error_status().code, c.code);
    }
}

TEST(CombinedPedalsFeature, SetFailureShowsInTheLastError) {
    Fixture f;
    f.device->script(FakeOutcome::device_error(2));
    // No result of SetCombinedPedals is checked; a failure shows only in the last error, with
    // device error 2 mapping to Vxp20InvalidArgument.
    f.pedals->SetCombinedPedals(0x00);
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20InvalidArgument);
}

class PedalEvents : public Subscriber<IIFeature80D0CombinedPedals::Event> {
public:
    // Records each decoded setting in arrival order.
    void onCombinedPedalsChanged(bool enabled) override { calls.push_back(enabled); }
    std::vector<bool> calls;
};

// Event 0 carries the setting in bit 0 of its first byte, so 0xFE reads as false; an empty payload
// or another event number delivers nothing and records no label.
TEST(CombinedPedalsFeature, DecodesItsEvent) {
    struct Case {
        const char* what;
        std::uint8_t event;
        Bytes payload;
        std::vector<bool> calls;
    } cases[] = {
        {"on", 0, {0x01}, {true}},
        {"bit 0 only", 0, {0xFE}, {false}},
        {"empty payload", 0, {}, {}},
        {"another event", 1, {0x01}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        auto labels = std::make_shared<LabelExecutor>();
        PedalEvents events;
        events.subscribe(f.pedals, executor(labels));
        f.pedals->dispatch_report(c.event, c.payload);
        EXPECT_EQ(events.calls, c.calls);
        EXPECT_EQ(labels->labels(),
                  c.calls.empty()
                      ? std::vector<std::string>{}
                      : std::vector<std::string>{
                            "IFeature80D0CombinedPedals::Event::onCombinedPedalsChanged"});
    }
}

} // namespace
} // namespace ffbtest::features
