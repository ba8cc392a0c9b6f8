// Pedal status (0x8135): a counted list of pedal states.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "features/wheel/Feature8135PedalStatus.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Pedal = IIFeature8135PedalStatus::PedalState;

// Feature index of the fixture's feature and of the one expected request frame.
constexpr std::uint8_t kIndex = 17;

struct Fixture {
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<Feature8135PedalStatus> pedals =
        device->make<Feature8135PedalStatus>(0x8135, kIndex);
};

TEST(PedalStatusFeature, RequestFrameAndDecoding) {
    // Starting contents of the caller's list; the cases that fail expect it untouched.
    const std::vector<Pedal> kept{{9, 9}};
    // An answer is a count byte followed by two bytes per pedal, so {0x02, 0x00, 0x01, 0x01, 0x00}
    // gives {0, 1} and {1, 0}. Seven pedals take 15 bytes, while a count of 8 needs 17 and is
    // refused. A three-byte short report holds one pedal but not two.
    struct Case {
        const char* what;
        FakeOutcome reply;
        bool ok;
        std::vector<Pedal> list;
    } cases[] = {
        {"two pedals",
         FakeOutcome::payload({0x02, 0x00, 0x01, 0x01, 0x00}),
         true,
         {{0, 1}, {1, 0}}},
        {"none", FakeOutcome::payload({0x00}), true, {}},
        {"seven pedals fill a long report",
         FakeOutcome::payload({7, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 0xFF}),
         true,
         {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 0xFF}}},
        {"count 8 in a 16-byte answer", FakeOutcome::payload({0x08, 1, 1, 2, 2}), false, kept},
        {"one pedal in a short report", exact_reply({0x01, 0x02, 0x03}), true, {{2, 3}}},
        {"two pedals in a short report", exact_reply({0x02, 0x02, 0x03}), false, kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.device->script(c.reply);
        std::vector<Pedal> list = kept;
        // Last error is preset to Failure so the next check proves that each call, refused or not,
        // leaves Success behind.
        set_last_error_code(ErrorCode::Failure);
        EXPECT_EQ(f.pedals->getPedalStatus(&list), c.ok);
        EXPECT_EQ(last_error_status().code, ErrorCode::Success);
        EXPECT_EQ(list, c.list);
        // Every case sends the same single frame: function 0 with no parameters.
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{request_frame(kIndex, 0)});
    }
}

TEST(PedalStatusFeature, RequestFailuresPassThrough) {
    Fixture f;
    std::vector<Pedal> list;
    expect_request_failures(
        f.device, kIndex, {{"getPedalStatus", 0, [&] { return f.pedals->getPedalStatus(&list); }}});
}

} // namespace
} // namespace ffbtest::features
