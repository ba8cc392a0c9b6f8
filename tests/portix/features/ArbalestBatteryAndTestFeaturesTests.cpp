// Arbalest engineering test (0x0002) and battery state of charge (0x0104):
// the test command's frame, and the battery records zero-filled from short
// replies and events.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/arbalest/interfaces/IFeature0002EngTest.hpp"
#include "features/arbalest/interfaces/IFeature0104BatterySOC.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/ArbalestFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Battery = IIFeature0104BatterySOC;

// Feature indexes the fake device is built with; each appears as byte 2 of that feature's request
// frames.
constexpr std::uint8_t kTestIndex = 0x04;
constexpr std::uint8_t kBatteryIndex = 0x09;

// Bytes 0, 1, 2 and so on, wrapping after 255, so counting(300) ends with 0x00 to 0x2B at indexes
// 256 to 299.
Bytes counting(std::size_t n) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<std::uint8_t>(i);
    }
    return out;
}

TEST(ArbalestEngTest, RequestFrames) {
    auto device = make_arbalest_device();
    auto test = make_arbalest<IFeature0002EngTest>(device, 0x0002, kTestIndex);
    ASSERT_TRUE(test);
    // 300 is 0x12C, so the count byte is 0x2C, its low eight bits, and all 300 data bytes still
    // follow.
    Bytes long_frame{0x11, 0xFF, kTestIndex, 0x01, 0x12, 0x34, 0x2C};
    const Bytes data = counting(300);
    long_frame.insert(long_frame.end(), data.begin(), data.end());
    // Byte 0 is 0x11 when data follow and 0x10 when the frame ends at the count byte, as the two
    // short cases show.
    expect_frames(device, {
                              {"two data bytes",
                               [&] {
                                   test->sendTestCommand(0x1234, {0x01, 0x02}).ignore();
                               },
                               {0x11, 0xFF, kTestIndex, 0x01, 0x12, 0x34, 0x02, 0x01, 0x02}},
                              {"no data",
                               [&] { test->sendTestCommand(0x1234, {}).ignore(); },
                               {0x10, 0xFF, kTestIndex, 0x01, 0x12, 0x34, 0x00}},
                              {"300 data bytes: the count byte keeps the low eight bits",
                               [&] { test->sendTestCommand(0x1234, data).ignore(); }, long_frame},
                          });
}

TEST(ArbalestEngTest, AnyReplyCompletesAndFailuresPassThrough) {
    auto device = make_arbalest_device();
    auto test = make_arbalest<IFeature0002EngTest>(device, 0x0002, kTestIndex);
    // An empty reply, a 40-byte reply and a payload outcome all complete the command, so its reply
    // is not decoded.
    for (const auto& reply :
         {exact_reply({}), exact_reply(counting(40)), FakeOutcome::payload({})}) {
        device->script(reply);
        EXPECT_NO_THROW(get_in_time(test->sendTestCommand(1, {})));
    }
    expect_async_failures(
        device, {{"sendTestCommand", failing<void>([&] { return test->sendTestCommand(1, {}); })}});
}

// A fresh device and feature per case, so one scripted reply cannot carry over into the next.
struct BatteryFixture {
    std::shared_ptr<FakeDevice> device = make_arbalest_device();
    std::shared_ptr<IFeature0104BatterySOC> battery =
        make_arbalest<IFeature0104BatterySOC>(device, 0x0104, kBatteryIndex);
};

TEST(ArbalestBatterySOC, RequestFrames) {
    BatteryFixture f;
    ASSERT_TRUE(f.battery);
    expect_frames(f.device, {
                                {"getBatteryStatus",
                                 [&] { f.battery->getBatteryStatus().ignore(); },
                                 {0x10, 0xFF, kBatteryIndex, 0x01}},
                                {"getVoltageInfo",
                                 [&] { f.battery->getVoltageInfo().ignore(); },
                                 {0x10, 0xFF, kBatteryIndex, 0x11}},
                            });
}

TEST(ArbalestBatterySOC, DecodesStatusAndVoltage) {
    struct StatusCase {
        Bytes reply;
        std::uint32_t b0, b1, b2;
    } statuses[] = {
        {{0x64, 0x01, 0x02}, 100, 1, 2},
        {{0x64}, 100, 0, 0},
        {{0x64, 0x01, 0x02, 0xFF}, 100, 1, 2},
        {{}, 0, 0, 0},
    };
    // Missing bytes read as zero and bytes past the third are ignored: {0x64} gives 100, 0, 0, and
    // an empty reply gives all zeros.
    for (const auto& c : statuses) {
        SCOPED_TRACE(::testing::PrintToString(c.reply));
        BatteryFixture f;
        f.device->script(exact_reply(c.reply));
        const auto s = get_in_time(f.battery->getBatteryStatus());
        EXPECT_EQ(s.statusByte0, c.b0);
        EXPECT_EQ(s.statusByte1, c.b1);
        EXPECT_EQ(s.statusByte2, c.b2);
    }
    struct VoltageCase {
        Bytes reply;
        std::uint32_t w0, w1, w2, w3;
    } voltages[] = {
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}, 0x0102, 0x0304, 0x0506, 0x0708},
        {{0x01, 0x02, 0x03}, 0x0102, 0x0300, 0, 0},
        {{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0xFF, 0xFF},
         0x0102,
         0x0304,
         0x0506,
         0x0708},
        {{}, 0, 0, 0, 0},
    };
    // Words are big-endian byte pairs: {0x01, 0x02, 0x03} gives 0x0102 and 0x0300, the missing low
    // byte read as zero; bytes past the eighth are ignored.
    for (const auto& c : voltages) {
        SCOPED_TRACE(::testing::PrintToString(c.reply));
        BatteryFixture f;
        f.device->script(exact_reply(c.reply));
        const auto v = get_in_time(f.battery->getVoltageInfo());
        EXPECT_EQ(v.voltageWord0, c.w0);
        EXPECT_EQ(v.voltageWord1, c.w1);
        EXPECT_EQ(v.voltageWord2, c.w2);
        EXPECT_EQ(v.voltageWord3, c.w3);
    }
}

class BatteryEvents : public Subscriber<Battery::Event> {
public:
    void onBatteryStatusChange(Battery::BatteryStatus s) override {
        calls.push_back(std::to_string(s.statusByte0) + " " + std::to_string(s.statusByte1) + " " +
                        std::to_string(s.statusByte2));
    }
    std::vector<std::string> calls;
};

TEST(ArbalestBatterySOC, StatusChangesReachSubscribers) {
    struct Case {
        const char* what;
        unsigned event;
        Bytes payload;
        std::vector<std::string> calls;
    } cases[] = {
        {"one byte", 0, {0x50}, {"80 0 0"}},
        {"four bytes", 0, {0x50, 0x01, 0x02, 0x03}, {"80 1 2"}},
        {"empty", 0, {}, {"0 0 0"}},
        {"event 1", 1, {0x50, 0x01, 0x02}, {}},
        {"event 15", 15, {0x50}, {}},
    };
    // Only event 0 carries a battery status; events 1 and 15 reach no subscriber and leave no
    // label.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BatteryFixture f;
        auto labels = std::make_shared<LabelExecutor>();
        BatteryEvents events;
        events.subscribe(f.battery, executor(labels));
        // The report is dispatched straight to the feature, with no device round trip.
        std::dynamic_pointer_cast<Feature>(f.battery)->dispatch_report(c.event, c.payload);
        EXPECT_EQ(events.calls, c.calls);
        // One label per delivered call, naming the event method; an empty payload still delivers
        // zeros.
        EXPECT_EQ(labels->labels(),
                  std::vector<std::string>(c.calls.size(),
                                           "Feature0104BatterySOC::Event::onBatteryStatusChange"));
    }
}

TEST(ArbalestBatterySOC, RequestFailuresPassThrough) {
    BatteryFixture f;
    expect_async_failures(f.device, {
                                        {"getBatteryStatus", failing<Battery::BatteryStatus>([&] {
                                             return f.battery->getBatteryStatus();
                                         })},
                                        {"getVoltageInfo", failing<Battery::VoltageInfo>([&] {
                                             return f.battery->getVoltageInfo();
                                         })},
                                    });
}

} // namespace
} // namespace ffbtest::features
