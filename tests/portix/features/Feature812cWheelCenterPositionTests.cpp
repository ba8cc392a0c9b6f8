// Wheel centre position (0x812C): positions, and the fixed error codes of its
// setters.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "features/wheel/Feature812cWheelCenterPosition.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Center = IIFeature812cWheelCenterPosition;

// Feature index the fixture creates the feature at; every expected request frame carries it.
constexpr std::uint8_t kIndex = 9;

struct Fixture {
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<Feature812cWheelCenterPosition> center =
        device->make<Feature812cWheelCenterPosition>(0x812C, kIndex);
};

TEST(WheelCenterPositionFeature, RequestFrames) {
    // These outputs outlive the cases; the getter lambdas capture them by reference.
    std::uint8_t info = 0;
    std::uint16_t position = 0;
    struct Case {
        const char* operation;
        std::function<bool(Center&)> call;
        Bytes frame;
        // Cache mode the request is sent with: only getInfo uses 1, every other function 0.
        int cache_mode;
    } cases[] = {
        {"getInfo", [&](Center& c) { return c.getInfo(&info); }, request_frame(kIndex, 0), 1},
        {"getPosition", [&](Center& c) { return c.getPosition(&position); },
         request_frame(kIndex, 1), 0},
        {"getCenterPosition", [&](Center& c) { return c.getCenterPosition(&position); },
         request_frame(kIndex, 2), 0},
        {"setCenterPosition(0x1234)", [](Center& c) { return c.setCenterPosition(0x1234); },
         request_frame(kIndex, 3, {0x12, 0x34}), 0},
        {"resetCenterPosition", [](Center& c) { return c.resetCenterPosition(); },
         request_frame(kIndex, 4), 0},
    };
    // setCenterPosition(0x1234) sends its argument high byte first, as 12 34.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        Fixture f;
        f.device->script(FakeOutcome::payload({}));
        EXPECT_TRUE(c.call(*f.center));
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{c.frame});
        // Each call sends one request, so element 0 is the one that was made.
        EXPECT_EQ(f.device->requests().at(0).cache_mode, c.cache_mode);
    }
}

TEST(WheelCenterPositionFeature, DecodesItsAnswers) {
    Fixture f;
    // Three answers used in call order; the position answer has a third byte that is not read.
    f.device->script_payloads({{0x05}, {0xFF, 0x38, 0x00}, {0x80, 0x01}});
    std::uint8_t info = 0;
    std::uint16_t position = 0;
    std::uint16_t center = 0;
    ASSERT_TRUE(f.center->getInfo(&info));
    EXPECT_EQ(info, 0x05);
    ASSERT_TRUE(f.center->getPosition(&position));
    // FF 38 gives 0xFF38, and the trailing 00 is ignored.
    EXPECT_EQ(position, 0xFF38);
    ASSERT_TRUE(f.center->getCenterPosition(&center));
    // 80 01 reads as 0x8001: the high bit stays in the unsigned result.
    EXPECT_EQ(center, 0x8001);
}

TEST(WheelCenterPositionFeature, GettersPassRequestFailuresThrough) {
    Fixture f;
    std::uint8_t info = 0;
    std::uint16_t position = 0;
    // Only the getters, functions 0 to 2; the setters replace every failure with a fixed code, as
    // the next test shows.
    expect_request_failures(
        f.device, kIndex,
        {
            {"getInfo", 0, [&] { return f.center->getInfo(&info); }},
            {"getPosition", 1, [&] { return f.center->getPosition(&position); }},
            {"getCenterPosition", 2, [&] { return f.center->getCenterPosition(&position); }},
        });
}

TEST(WheelCenterPositionFeature, SettersReportTheirOwnCodeForEveryFailure) {
    // Whatever the failure, setCenterPosition reports Vxp20InvalidArgument and resetCenterPosition
    // reports Vxp20NotAllowed.
    for (const auto& failure : request_failures()) {
        SCOPED_TRACE(failure.what);
        Fixture f;
        // failure.reply builds this failure as the answer to function 3, the setCenterPosition
        // request.
        f.device->script(failure.reply(kIndex, 3));
        EXPECT_FALSE(f.center->setCenterPosition(0x1234));
        EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20InvalidArgument);
        // Function 4 is the resetCenterPosition request.
        f.device->script(failure.reply(kIndex, 4));
        EXPECT_FALSE(f.center->resetCenterPosition());
        EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20NotAllowed);
    }
    // A wheel that has gone away reads the same.
    std::shared_ptr<Feature812cWheelCenterPosition> orphan;
    {
        Fixture f;
        // Copying the pointer keeps the feature alive after the fixture, with its device pointer,
        // is destroyed at the closing brace.
        orphan = f.center;
    }
    // With no fixture left, the setters still fail with the same two codes.
    EXPECT_FALSE(orphan->setCenterPosition(0x1234));
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20InvalidArgument);
    EXPECT_FALSE(orphan->resetCenterPosition());
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20NotAllowed);
}

} // namespace
} // namespace ffbtest::features
