// Sensor test (0x9001) and 3D sensor (0x1A01): request frames, reply decoding,
// null outputs, short replies, failures, and sensor reports of every length
// around what they need. Expected values are worked out by hand.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/gaming_audio/Feature9001TestPMW3816.hpp"
#include "features/input/Feature1A013DSensor.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using SensorTest = Feature9001TestPMW3816;
using Sensor3D = Feature1A013DSensor;

// Feature index every fixture registers its feature at; the expected frames and
// expect_request_failures are built from the same value, so they match what the feature sends.
constexpr std::uint8_t kIndex = 15;

template <class F>
struct Fixture {
    // The initializer reads device, which works only because device is declared above feature:
    // members initialize in declaration order, so swapping the two fields would call make through
    // an empty pointer.
    explicit Fixture(int id) : feature(device->make<F>(id, kIndex)) {}
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<F> feature;
};

// Joins the values as decimal text, one space apart, so a whole set of decoded outputs compares as
// one string. An empty vector gives an empty string. Values widen to long first, so a signed short
// keeps its sign: {-2, 16} gives "-2 16".
std::string join(const std::vector<long>& values) {
    std::string out;
    for (auto v : values) {
        // The separator goes only before values after the first, so there is no leading or
        // trailing space.
        out += (out.empty() ? "" : " ") + std::to_string(v);
    }
    return out;
}

// ---- 0x9001 ----

TEST(SensorTestFeature, RequestFrames) {
    // Shared by reference with the readValue case, which stores the scripted reply byte here. It
    // is checked once the loop is over.
    Byte value = 0;
    struct Case {
        const char* operation;
        std::function<bool(SensorTest&)> call;
        Bytes frame;
    } cases[] = {
        {"readValue(2)", [&](SensorTest& s) { return s.readValue(0x02, &value); },
         request_frame(kIndex, 0, {0x02})},
        {"readValue(2, null)", [](SensorTest& s) { return s.readValue(0x02, nullptr); },
         request_frame(kIndex, 0, {0x02})},
        {"writeValue(3, 0x80)", [](SensorTest& s) { return s.writeValue(0x03, 0x80); },
         request_frame(kIndex, 1, {0x03, 0x80})},
        {"sendFunction2", [](SensorTest& s) { return s.sendFunction2(); },
         request_frame(kIndex, 2)},
        {"sendFunction3", [](SensorTest& s) { return s.sendFunction3(); },
         request_frame(kIndex, 3)},
        {"sendWord(0x1234)", [](SensorTest& s) { return s.sendWord(0x1234); },
         request_frame(kIndex, 4, {0x12, 0x34})},
        {"sendFunction5", [](SensorTest& s) { return s.sendFunction5(); },
         request_frame(kIndex, 5)},
        {"sendFunction6", [](SensorTest& s) { return s.sendFunction6(); },
         request_frame(kIndex, 6)},
    };
    // Gathers every case with its function number and a closure that reissues its call, so the
    // failure paths of all calls can be driven afterwards on the same device.
    std::vector<Operation> operations;
    Fixture<SensorTest> f(0x9001);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // Dropping earlier requests makes frames() hold only the frame this case sends.
        f.device->clear_requests();
        // FakeOutcome::payload pads the reply to 16 bytes, as the FakeDevice test below shows. So
        // each call has a long enough reply, and readValue reads 0x5A from its first byte.
        f.device->script(FakeOutcome::payload({0x5A}));
        EXPECT_TRUE(c.call(*f.feature));
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{c.frame});
        EXPECT_EQ(f.device->requests().at(0).cache_mode, 0);
        // The function number is the high nibble of frame byte 3; the writeValue frame is built
        // with function 1, so this yields 1. The closure copies call but holds f by reference,
        // which is valid because f outlives the check at the end.
        operations.push_back({c.operation, static_cast<std::uint8_t>(c.frame[3] >> 4),
                              [&f, call = c.call] { return call(*f.feature); }});
    }
    // Only the first case writes value. The null case must succeed without storing anything.
    EXPECT_EQ(value, 0x5A);
    expect_request_failures(f.device, kIndex, operations);

    // A sentinel that a failed read must leave untouched.
    value = 7;
    // exact_reply is not padded, so an empty reply is shorter than the one byte readValue needs.
    f.device->script(exact_reply({}));
    EXPECT_FALSE(f.feature->readValue(0x02, &value));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(value, 7);
    // Three bytes suffice because sendFunction5 takes no output and does not check the reply
    // length.
    f.device->script(exact_reply(Bytes(3, 0)));
    EXPECT_TRUE(f.feature->sendFunction5()) << "the reply is not read";
}

// Turns each callback into a line of text, so each case can compare one vector with its expected
// calls.
struct SensorTestEvents : Subscriber<IIFeature9001TestPMW3816::Event> {
    void OnTrackingReport(std::uint16_t a, std::uint16_t b, std::uint8_t c, std::uint8_t d,
                          std::uint8_t e, std::uint8_t f, std::uint16_t g, std::uint16_t h,
                          std::uint8_t i, std::uint16_t j) override {
        calls.push_back("tracking " + join({a, b, c, d, e, f, g, h, i, j}));
    }
    // Records the size for the call list and keeps the bytes, so the test can check the whole
    // payload was passed on.
    void OnFrameCaptureReport(std::vector<Byte> payload) override {
        calls.push_back("frame " + std::to_string(payload.size()));
        frames.push_back(std::move(payload));
    }
    std::vector<std::string> calls;
    std::vector<Bytes> frames;
};

TEST(SensorTestFeature, TrackingAndFrameCaptureReports) {
    // Worked by hand: bytes 0-1 and 2-3 are read low byte first (0x1234 = 4660, 0x5678 = 22136).
    // Bytes 4-7 pass through as 1 2 3 4. Bytes 8-9, 10-11 and 14-15 are read high byte first
    // (0x0506 = 1286, 0x0708 = 1800, 0x0A0B = 2571). Byte 12 must be 0 and is not reported, and
    // byte 13 gives 9.
    const Bytes tracking{0x34, 0x12, 0x78, 0x56, 0x01, 0x02, 0x03, 0x04,
                         0x05, 0x06, 0x07, 0x08, 0x00, 0x09, 0x0A, 0x0B};
    Bytes failed_test = tracking;
    // A nonzero byte 12 suppresses the tracking callback altogether.
    failed_test[12] = 0x01;
    // Counting bytes longer than 16, to show a frame capture passes on every byte it gets and not
    // just a fixed-size prefix.
    Bytes long_frame(40);
    for (std::size_t i = 0; i < long_frame.size(); ++i) {
        long_frame[i] = static_cast<Byte>(i);
    }
    const std::string prefix = "Feature9001TestPMW3816::Event::";
    struct Case {
        const char* what;
        unsigned event;
        Bytes payload;
        std::vector<std::string> calls;
        std::string handler;
    } cases[] = {
        {"tracking",
         0,
         tracking,
         {"tracking 4660 22136 1 2 3 4 1286 1800 9 2571"},
         "OnTrackingReport"},
        {"tracking whose test byte is 1", 0, failed_test, {}, ""},
        {"tracking of 15 bytes", 0, Bytes(tracking.begin(), tracking.end() - 1), {}, ""},
        {"frame capture of 16 bytes", 1, tracking, {"frame 16"}, "OnFrameCaptureReport"},
        {"frame capture of 40 bytes", 1, long_frame, {"frame 40"}, "OnFrameCaptureReport"},
        {"frame capture of 15 bytes", 1, Bytes(15, 0x01), {}, ""},
        {"event 2", 2, tracking, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh feature and subscriber per case, so calls and labels from one case cannot show
        // up in another.
        Fixture<SensorTest> f(0x9001);
        // The label executor records the handler name of each dispatch. Expecting one label per
        // expected call shows that the cases with no calls dispatched nothing at all.
        auto labels = std::make_shared<LabelExecutor>();
        SensorTestEvents seen;
        seen.subscribe(f.feature, executor(labels));
        set_last_error_code(ErrorCode::Success);
        f.feature->onFeatureReport(c.event, c.payload);
        EXPECT_EQ(seen.calls, c.calls);
        // Payload bytes are compared only for frame-capture cases that produced a call.
        if (c.event == 1 && !c.calls.empty()) {
            EXPECT_EQ(seen.frames.at(0), c.payload);
        }
        EXPECT_EQ(labels->labels(), std::vector<std::string>(c.calls.size(), prefix + c.handler));
    }
}

// ---- 0x1A01 ----

TEST(Sensor3DFeature, RequestFrames) {
    // getConfiguration below is given the same byte and word pointers several times. Only its
    // request frame is checked here, not what it stores.
    Byte byte = 0;
    short word = 0;
    struct Case {
        const char* operation;
        std::function<bool(Sensor3D&)> call;
        Bytes frame;
    } cases[] = {
        {"setConfiguration",
         [](Sensor3D& s) {
             // Argument types run byte, byte, word, byte, byte, word, word, word. Each word goes
             // out high byte first, so 0x0304 becomes 03 04, and the whole call makes 12 parameter
             // bytes.
             return s.setConfiguration(0x01, 0x02, 0x0304, 0x05, 0x06, 0x0708, 0x090A, 0x0B0C);
         },
         request_frame(kIndex, 0,
                       {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C})},
        {"getConfiguration",
         [&](Sensor3D& s) {
             // The expected frame carries a single zero parameter byte, as do getStatus and
             // getControl.
             return s.getConfiguration(&byte, &word, &byte, &byte, &word, &word, &word);
         },
         request_frame(kIndex, 1, {0x00})},
        {"getStatus", [&](Sensor3D& s) { return s.getStatus(&byte); },
         request_frame(kIndex, 2, {0x00})},
        {"setControl(0x81)", [](Sensor3D& s) { return s.setControl(0x81); },
         request_frame(kIndex, 3, {0x81})},
        {"getControl", [&](Sensor3D& s) { return s.getControl(&byte); },
         request_frame(kIndex, 4, {0x00})},
    };
    std::vector<Operation> operations;
    Fixture<Sensor3D> f(0x1A01);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        f.device->clear_requests();
        // An empty payload is still padded to 16 bytes, so even the 11-byte configuration read
        // succeeds. Lengths are tested with exact replies in the next test.
        f.device->script(FakeOutcome::payload({}));
        EXPECT_TRUE(c.call(*f.feature));
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{c.frame});
        EXPECT_EQ(f.device->requests().at(0).cache_mode, 0);
        operations.push_back({c.operation, static_cast<std::uint8_t>(c.frame[3] >> 4),
                              [&f, call = c.call] { return call(*f.feature); }});
    }
    expect_request_failures(f.device, kIndex, operations);
}

TEST(Sensor3DFeature, DecodesAndMeasuresReplies) {
    Fixture<Sensor3D> f(0x1A01);
    // Eleven bytes, decoded as byte, word, byte, byte, word, word, word, with words high byte
    // first: 2, 0x0304, 5, 6, 0x0708, 0x090A. The last word 0xFFFE reads as -2 because the outputs
    // are signed shorts.
    const Bytes configuration{0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0xFF, 0xFE};
    Byte b0 = 0, b3 = 0, b4 = 0;
    short w1 = 0, w5 = 0, w7 = 0, w9 = 0;
    f.device->script(exact_reply(configuration));
    ASSERT_TRUE(f.feature->getConfiguration(&b0, &w1, &b3, &b4, &w5, &w7, &w9));
    EXPECT_EQ(join({b0, w1, b3, b4, w5, w7, w9}), join({2, 0x0304, 5, 6, 0x0708, 0x090A, -2}));
    f.device->script(exact_reply(configuration));
    // Null pointers for every output are accepted; the reply is still consumed and the call
    // succeeds.
    EXPECT_TRUE(
        f.feature->getConfiguration(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));

    Byte status = 0;
    Byte control = 0;
    // Three payloads taken in order: status, control, then a second status read whose output is
    // null.
    f.device->script_payloads({{0xA5}, {0x5A}, {0x11}});
    ASSERT_TRUE(f.feature->getStatus(&status));
    ASSERT_TRUE(f.feature->getControl(&control));
    EXPECT_TRUE(f.feature->getStatus(nullptr));
    EXPECT_EQ(status, 0xA5);
    EXPECT_EQ(control, 0x5A);

    struct Case {
        const char* what;
        Bytes reply;
        std::function<bool()> call;
    } cases[] = {
        {"setConfiguration answered with 11 bytes", Bytes(11, 0),
         [&] { return f.feature->setConfiguration(1, 2, 3, 4, 5, 6, 7, 8); }},
        {"getConfiguration answered with 10 bytes",
         Bytes(configuration.begin(), configuration.end() - 1),
         [&] { return f.feature->getConfiguration(&b0, &w1, &b3, &b4, &w5, &w7, &w9); }},
        {"getStatus answered with nothing", {}, [&] { return f.feature->getStatus(&status); }},
        {"getControl answered with nothing", {}, [&] { return f.feature->getControl(&control); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        f.device->script(exact_reply(c.reply));
        // Clearing the error first ensures the code checked next was set by this call.
        set_last_error_code(ErrorCode::Success);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    }
    // The failed calls leave every output as the earlier successful reads set it, including the -2
    // from the configuration read.
    EXPECT_EQ(join({b0, w1, b3, b4, w5, w7, w9, status, control}),
              join({2, 0x0304, 5, 6, 0x0708, 0x090A, -2, 0xA5, 0x5A}))
        << "nothing written";
    f.device->script(exact_reply(Bytes(12, 0)));
    EXPECT_TRUE(f.feature->setConfiguration(1, 2, 3, 4, 5, 6, 7, 8));
    f.device->script(exact_reply(Bytes(3, 0)));
    // Three bytes are enough because setControl does not read its reply.
    EXPECT_TRUE(f.feature->setControl(1)) << "the reply is not read";
}

// One subscriber on three producers of the same feature; each callback records its values as text.
struct Sensor3DEvents : Subscriber<IIFeature1A013DSensor::RawXYZReport>,
                        Subscriber<IIFeature1A013DSensor::Notif1Report>,
                        Subscriber<IIFeature1A013DSensor::Notif2Report> {
    void onRawXYZReport(short x, short y, short z) override {
        calls.push_back("xyz " + join({x, y, z}));
    }
    void onNotif1(short a, short b, short c) override {
        calls.push_back("notif1 " + join({a, b, c}));
    }
    void onNotif2(short a, short b, short c, short d, short e) override {
        calls.push_back("notif2 " + join({a, b, c, d, e}));
    }
    std::vector<std::string> calls;
};

TEST(Sensor3DFeature, NotificationsThroughTheirOwnProducers) {
    // Worked: words are read high byte first as signed shorts, so FF FE gives -2, 00 10 gives 16
    // and 80 00 gives -32768. Events 0 and 1 use the first six bytes, and a 7-byte report gives
    // nothing.
    const Bytes eight{0xFF, 0xFE, 0x00, 0x10, 0x80, 0x00, 0x00, 0x00};
    Bytes ten = eight;
    ten.insert(ten.end(), {0x7F, 0xFF});
    // Bytes 6-7 become 0x1234 = 4660 and the appended 7F FF becomes 32767. Only event 2 reads
    // these two words, and it needs all 10 bytes: the 8- and 9-byte cases give no call.
    ten[6] = 0x12;
    ten[7] = 0x34;
    struct Case {
        const char* what;
        unsigned event;
        Bytes payload;
        std::vector<std::string> calls;
        std::string label;
    } cases[] = {
        {"0: 8 bytes",
         0,
         eight,
         {"xyz -2 16 -32768"},
         "Feature1A013DSensor::RawXYZReport::onRawXYZReport"},
        {"1: 8 bytes",
         1,
         eight,
         {"notif1 -2 16 -32768"},
         "Feature1A013DSensor::Notif1Report::onNotif1"},
        {"2: 10 bytes",
         2,
         ten,
         {"notif2 -2 16 -32768 4660 32767"},
         "Feature1A013DSensor::Notif2Report::onNotif2"},
        {"2: 8 bytes", 2, eight, {}, ""},
        {"2: 9 bytes", 2, Bytes(ten.begin(), ten.end() - 1), {}, ""},
        {"0: 7 bytes", 0, Bytes(eight.begin(), eight.end() - 1), {}, ""},
        {"3", 3, ten, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture<Sensor3D> f(0x1A01);
        auto labels = std::make_shared<LabelExecutor>();
        Sensor3DEvents seen;
        // The member is named through its base because each of the three Subscriber bases has its
        // own subscribe, and an unqualified call would be ambiguous.
        seen.Subscriber<IIFeature1A013DSensor::RawXYZReport>::subscribe(f.feature,
                                                                        executor(labels));
        seen.Subscriber<IIFeature1A013DSensor::Notif1Report>::subscribe(f.feature,
                                                                        executor(labels));
        seen.Subscriber<IIFeature1A013DSensor::Notif2Report>::subscribe(f.feature,
                                                                        executor(labels));
        set_last_error_code(ErrorCode::Success);
        f.feature->onFeatureReport(c.event, c.payload);
        EXPECT_EQ(seen.calls, c.calls);
        // Short or unknown reports drop silently: the error code stays Success.
        EXPECT_EQ(last_error_status().code, ErrorCode::Success);
        EXPECT_EQ(labels->labels(), std::vector<std::string>(c.calls.size(), c.label));
    }
}

} // namespace
} // namespace ffbtest::features
