// Axis mapping (0x8132): axis records, mappings and the mapping event.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/wheel/Feature8132AxisMapping.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Mapping = IIFeature8132AxisMapping;

// Feature index the fixture's feature is created with; every expected request frame in this file
// is built from it.
constexpr std::uint8_t kIndex = 16;

// A fresh fake device and feature for each use, so scripted replies and recorded frames never
// carry over from one case to the next.
struct Fixture {
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<Feature8132AxisMapping> mapping =
        device->make<Feature8132AxisMapping>(0x8132, kIndex);
};

TEST(AxisMappingFeature, RequestFrames) {
    std::uint8_t b = 0;
    Mapping::AxisInfo info;
    // Each case pairs an operation with the single frame it must send, the cache mode that request
    // must carry, and the axis and mapping as parameters. The functions are 0 to 3 in the order
    // listed.
    struct Case {
        const char* operation;
        std::function<bool(Mapping&)> call;
        Bytes frame;
        int cache_mode = 0;
    } cases[] = {
        {"getInfo", [&](Mapping& m) { return m.getInfo(&b); }, request_frame(kIndex, 0), 1},
        {"getAxisInfo(2)", [&](Mapping& m) { return m.getAxisInfo(2, &info); },
         request_frame(kIndex, 1, {0x02})},
        {"getAxisMapping(3)", [&](Mapping& m) { return m.getAxisMapping(3, &b); },
         request_frame(kIndex, 2, {0x03})},
        {"setAxisMapping(1, 4)", [](Mapping& m) { return m.setAxisMapping(1, 4); },
         request_frame(kIndex, 3, {0x01, 0x04})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        Fixture f;
        // An empty successful reply is enough for every operation here to return true; only the
        // outgoing request is under test.
        f.device->script(FakeOutcome::payload({}));
        EXPECT_TRUE(c.call(*f.mapping));
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{c.frame});
        // Only getInfo goes out with cache mode 1; the other operations keep the default 0.
        EXPECT_EQ(f.device->requests().at(0).cache_mode, c.cache_mode);
    }
}

TEST(AxisMappingFeature, DecodesItsAnswers) {
    Fixture f;
    // Replies are consumed in call order: one for getInfo, one six-byte axis record, then one
    // mapping answer.
    f.device->script_payloads({{0x04}, {0x02, 0x05, 0x07, 0x09, 0x01, 0x2C}, {0x03, 0x01, 0x00}});
    std::uint8_t info = 0;
    ASSERT_TRUE(f.mapping->getInfo(&info));
    EXPECT_EQ(info, 0x04);
    Mapping::AxisInfo axis;
    ASSERT_TRUE(f.mapping->getAxisInfo(0, &axis));
    // The record decodes byte by byte: 2, 5, 7 and 9 become byte0 to byte3. The last two bytes
    // form word45 high byte first: 0x01 * 256 + 0x2C = 300.
    EXPECT_EQ(axis.byte0, 2);
    EXPECT_EQ(axis.byte1, 5);
    EXPECT_EQ(axis.byte3, 9u);
    EXPECT_EQ(axis.byte2, 7);
    EXPECT_EQ(axis.word45, 300);
    std::uint8_t mapping = 0;
    // The mapping comes from the answer's second byte: {0x03, 0x01, 0x00} yields 1, not the 3 in
    // front of it.
    ASSERT_TRUE(f.mapping->getAxisMapping(3, &mapping));
    EXPECT_EQ(mapping, 1);
}

TEST(AxisMappingFeature, FailuresAndShortAnswers) {
    Fixture f;
    std::uint8_t b = 0;
    Mapping::AxisInfo info;
    // Function numbers 0 to 3 are the ones the same operations send in RequestFrames.
    expect_request_failures(
        f.device, kIndex,
        {
            {"getInfo", 0, [&] { return f.mapping->getInfo(&b); }},
            {"getAxisInfo", 1, [&] { return f.mapping->getAxisInfo(0, &info); }},
            {"getAxisMapping", 2, [&] { return f.mapping->getAxisMapping(0, &b); }},
            {"setAxisMapping", 3, [&] { return f.mapping->setAxisMapping(0, 1); }},
        });

    // A short report's three bytes cannot hold the six of an axis record.
    f.device->script(exact_reply({0x02, 0x05, 0x07}));
    // A sentinel in byte0 shows whether the refused call wrote anything into the caller's record.
    info.byte0 = 0x55;
    EXPECT_FALSE(f.mapping->getAxisInfo(0, &info));
    // The refusal shows only in the false return; last error stays Success.
    EXPECT_EQ(last_error_status().code, ErrorCode::Success);
    EXPECT_EQ(info.byte0, 0x55) << "nothing stored";
}

// Records each axis-updated callback as "axis mapping" text, so cases can compare calls as plain
// strings.
class MappingEvents : public Subscriber<Mapping::Event> {
public:
    void OnReportAxisUpdated(std::uint8_t axis, std::uint8_t mapping) override {
        calls.push_back(std::to_string(axis) + " " + std::to_string(mapping));
    }
    std::vector<std::string> calls;
};

TEST(AxisMappingFeature, DecodesItsEvent) {
    // Only event 0 with at least two payload bytes yields a callback. A one-byte payload or event
    // index 1 yields none.
    struct Case {
        const char* what;
        std::uint8_t event;
        Bytes payload;
        std::vector<std::string> calls;
    } cases[] = {
        {"axis 2 to 3", 0, {0x02, 0x03}, {"2 3"}},
        {"one byte", 0, {0x02}, {}},
        {"event 1", 1, {0x02, 0x03}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        auto labels = std::make_shared<LabelExecutor>();
        MappingEvents events;
        // The executor wraps a LabelExecutor, which keeps one label per delivered callback; the
        // labels show which callback was run.
        events.subscribe(f.mapping, executor(labels));
        f.mapping->dispatch_report(c.event, c.payload);
        EXPECT_EQ(events.calls, c.calls);
        // There is exactly one label, the interface's Report callback name, when a call is
        // expected, and none otherwise.
        EXPECT_EQ(labels->labels(),
                  c.calls.empty() ? std::vector<std::string>{}
                                  : std::vector<std::string>{
                                        "IFeature8132AxisMapping::Report::OnReportAxisUpdated"});
    }
}

} // namespace
} // namespace ffbtest::features
