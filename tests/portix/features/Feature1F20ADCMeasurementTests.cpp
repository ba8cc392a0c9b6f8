// ADC measurement (0x1F20): the measurement record, the setting byte, the
// options of version 4 and the feature version asked of the root feature on
// first use. Expected bytes are worked out by hand from the wire format.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/discovery/Feature0000Root.hpp"
#include "features/power_lighting/Feature1F20ADCMeasurement.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using State = IIFeature1F20ADCMeasurement::DeviceState;

// Drives the ADC measurement feature against a scripted fake device and checks the request frames
// it sends and how it decodes replies and events. Each test builds a fresh Fixture, scripts the
// fake's next replies, calls the feature, then inspects the frames and requests the fake recorded.
// The options calls depend on the feature version, which the feature asks of a root feature at
// index 0 and keeps once a lookup succeeds; learn_version sets that up. Refused calls are checked
// to send nothing and to leave the last error code as the test set it.
constexpr std::uint8_t kIndex = 14;

struct Fixture {
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<Feature1F20ADCMeasurement> adc =
        device->make<Feature1F20ADCMeasurement>(0x1F20, kIndex);

    // A root feature that reports `version` for 0x1F20; the version is then
    // looked up once.
    void learn_version(std::uint8_t version) {
        // The root sits at index 0 and its reply carries this feature's index, a zero byte and the
        // version; clearing the recorded requests afterwards keeps that lookup out of every frame
        // check that follows.
        device->make<Feature0000Root>(0x0000, 0);
        device->script(FakeOutcome::payload({kIndex, 0x00, version}));
        ASSERT_EQ(adc->version(), version);
        device->clear_requests();
    }
};

TEST(ADCMeasurementFeature, RequestFrames) {
    State state;
    std::uint8_t setting = 0;
    std::uint32_t mask = 0;
    bool option = false;
    // One row per call: the call and the single frame it must send, so selectors 3 and 15 show the
    // selector going out as the one argument byte.
    struct Case {
        const char* operation;
        std::function<bool(Feature1F20ADCMeasurement&)> call;
        Bytes frame;
    } cases[] = {
        {"GetDeviceState(3)", [&](auto& a) { return a.GetDeviceState(state, 3); },
         request_frame(kIndex, 0, {0x03})},
        {"GetDeviceState(15)", [&](auto& a) { return a.GetDeviceState(state, 15); },
         request_frame(kIndex, 0, {0x0F})},
        {"GetSetting", [&](auto& a) { return a.GetSetting(setting); }, request_frame(kIndex, 1)},
        {"SetSetting(0xA5)", [](auto& a) { return a.SetSetting(0xA5); },
         request_frame(kIndex, 2, {0xA5})},
        {"GetOptions (version unknown)", [&](auto& a) { return a.GetOptions(mask, option); },
         request_frame(kIndex, 3)},
        {"SetOption(1, 5) (version unknown)", [](auto& a) { return a.SetOption(1, 5); },
         request_frame(kIndex, 4, {0x01, 0x05})},
    };
    // Each case runs in a fresh Fixture with no root feature, so the two options calls go out with
    // no version known and must still send their frame.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        Fixture f;
        // The same three-byte reply serves every call and is long enough for a device state.
        f.device->script(FakeOutcome::payload({0x01, 0x01, 0x01}));
        EXPECT_TRUE(c.call(*f.adc));
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{c.frame});
        // Requests must use cache mode 0, and none of these calls may show up in the fake's
        // set-configured record.
        EXPECT_EQ(f.device->requests().at(0).cache_mode, 0);
        EXPECT_TRUE(f.device->set_configured_calls().empty());
    }
}

TEST(ADCMeasurementFeature, DecodesItsReplies) {
    Fixture f;
    // Replies are consumed in order: two device states, then the setting byte.
    f.device->script_payloads({{0x01, 0x2C, 0x0B}, {0xFF, 0xFF, 0xF4}, {0x9C}});
    State state;
    ASSERT_TRUE(f.adc->GetDeviceState(state, 3));
    // 0x012C read big-endian is 300, and 0x0B = 1011b sets bits 0, 1 and 3, giving true, true,
    // false, true.
    EXPECT_EQ(state, (State{300, true, true, false, true}));
    ASSERT_TRUE(f.adc->GetDeviceState(state, 3));
    // 0xF4 = 11110100b has only bit 2 set among bits 0 to 3.
    EXPECT_EQ(state, (State{0xFFFF, false, false, true, false})) << "bits 4-7 unused";
    std::uint8_t setting = 0;
    ASSERT_TRUE(f.adc->GetSetting(setting));
    EXPECT_EQ(setting, 0x9C);

    // The first reply byte becomes the mask; the option is taken from bit 0 of the second byte
    // only when bit 0 of the mask is set, so mask 0xFE leaves it true although its byte is 0x00.
    struct Case {
        Bytes reply;
        std::uint32_t mask;
        bool option;
    } options[] = {
        {{0x01, 0x01}, 1, true},
        {{0x01, 0xFE}, 1, false},
        {{0x00, 0x01}, 0, true}, // no option announced: left as it was
        {{0xFE, 0x00}, 0xFE, true},
    };
    for (const auto& c : options) {
        f.device->script(FakeOutcome::payload(c.reply));
        // Preset to 77 and true so each row shows which outputs the reply overwrote.
        std::uint32_t mask = 77;
        bool option = true;
        ASSERT_TRUE(f.adc->GetOptions(mask, option));
        EXPECT_EQ(mask, c.mask);
        EXPECT_EQ(option, c.option);
    }
}

TEST(ADCMeasurementFeature, RefusalsSendNothingAndKeepTheLastError) {
    struct Case {
        const char* what;
        std::uint8_t version; // 0: not looked up
        std::function<bool(Feature1F20ADCMeasurement&)> call;
    } cases[] = {
        {"selector 16", 0,
         [](auto& a) {
             State s;
             return a.GetDeviceState(s, 16);
         }},
        {"option 2", 0, [](auto& a) { return a.SetOption(2, 5); }},
        {"options of version 3", 3,
         [](auto& a) {
             std::uint32_t mask = 0;
             bool option = false;
             return a.GetOptions(mask, option);
         }},
        {"option 1 of version 3", 3, [](auto& a) { return a.SetOption(1, 5); }},
    };
    // Selector 16 is one past the highest sent (15), option 2 is refused with no version known,
    // and version 3 refuses both options calls.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        if (c.version != 0) {
            f.learn_version(c.version);
        }
        // Preset so a refused call can be seen to leave the last error as it was instead of
        // setting its own.
        set_last_error_code(ErrorCode::NoMoreItems);
        EXPECT_FALSE(c.call(*f.adc));
        EXPECT_EQ(last_error_status().code, ErrorCode::NoMoreItems);
        EXPECT_TRUE(f.device->frames().empty());
    }

    // Version 4 lets the options through.
    Fixture f;
    // With version 4 the same SetOption(1, 5) goes out, and its empty reply counts as success.
    f.learn_version(4);
    f.device->script(FakeOutcome::payload({}));
    EXPECT_TRUE(f.adc->SetOption(1, 5));
    EXPECT_EQ(f.device->frames(), std::vector<Bytes>{request_frame(kIndex, 4, {0x01, 0x05})});
}

TEST(ADCMeasurementFeature, VersionIsAskedOfTheRootUntilItIsKnown) {
    Fixture f;
    // The root is asked under function 0 with the feature id 0x1F20 as two big-endian bytes.
    const Bytes root_request = request_frame(0, 0, {0x1F, 0x20});

    // No root feature: 255, and nothing was asked.
    EXPECT_EQ(f.adc->version(), 255);
    EXPECT_EQ(last_error_status().code, ErrorCode::FeatureNotPresent);
    EXPECT_TRUE(f.device->frames().empty());

    // The root fails: still 255, asked again next time.
    f.device->make<Feature0000Root>(0x0000, 0);
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_EQ(f.adc->version(), 255);
    EXPECT_EQ(f.device->frames(), std::vector<Bytes>{root_request});

    // The failed lookup was not stored, so this call asks again; once it succeeds the version is
    // kept and no third request is sent.
    f.device->script(FakeOutcome::payload({kIndex, 0x00, 0x05}));
    EXPECT_EQ(f.adc->version(), 5);
    EXPECT_EQ(f.adc->version(), 5) << "kept";
    EXPECT_EQ(f.device->frames(), (std::vector<Bytes>{root_request, root_request}));
}

TEST(ADCMeasurementFeature, VersionOfAFeatureWhoseDeviceIsGone) {
    auto device = ffbtest::features::make_device();
    auto adc = device->make<Feature1F20ADCMeasurement>(0x1F20, kIndex);
    // After the test drops its pointer to the device, version() reports 255 with DeviceRemoved.
    device.reset();
    EXPECT_EQ(adc->version(), 255);
    EXPECT_EQ(last_error_status().code, ErrorCode::DeviceRemoved);
}

// Records every state delivered through onStatusChange so each case can compare the full sequence.
class StateEvents : public Subscriber<IIFeature1F20ADCMeasurement::Report> {
public:
    void onStatusChange(const State& state) override { states.push_back(state); }
    std::vector<State> states;
};

TEST(ADCMeasurementFeature, StateEvents) {
    // Only event 0 with at least four payload bytes is decoded, so 0x0005 gives 5 and 0x04 sets
    // bit 2; event 1 and a three-byte payload deliver nothing.
    struct Case {
        const char* what;
        unsigned event;
        Bytes payload;
        std::vector<State> states;
    } cases[] = {
        {"event 0", 0, {0x01, 0x2C, 0x0B, 0x00}, {{300, true, true, false, true}}},
        {"event 0 with 16 bytes",
         0,
         {0x00, 0x05, 0x04, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
         {{5, false, false, true, false}}},
        {"event 1", 1, {0x01, 0x2C, 0x0B, 0x00}, {}},
        {"three bytes", 0, {0x01, 0x2C, 0x0B}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        auto labels = std::make_shared<LabelExecutor>();
        StateEvents seen;
        seen.subscribe(f.adc, executor(labels));
        // Whether or not a state is delivered, the event must not change the last error code.
        set_last_error_code(ErrorCode::Success);
        f.adc->onFeatureReport(c.event, c.payload);
        EXPECT_EQ(seen.states, c.states);
        EXPECT_EQ(last_error_status().code, ErrorCode::Success);
        // The label executor records one label per callback it runs, so the label count must equal
        // the number of states delivered.
        EXPECT_EQ(labels->labels(),
                  std::vector<std::string>(c.states.size(),
                                           "IFeature1F20ADCMeasurement::Report::onStatusChange"));
    }
}

TEST(ADCMeasurementFeature, RequestFailuresPassThrough) {
    Fixture f;
    State state;
    std::uint8_t setting = 0;
    std::uint32_t mask = 0;
    bool option = false;
    // Each row names the call and the function number its request uses, 0 to 4, for the shared
    // failure checks.
    expect_request_failures(
        f.device, kIndex,
        {
            {"GetDeviceState", 0, [&] { return f.adc->GetDeviceState(state, 1); }},
            {"GetSetting", 1, [&] { return f.adc->GetSetting(setting); }},
            {"SetSetting", 2, [&] { return f.adc->SetSetting(1); }},
            {"GetOptions", 3, [&] { return f.adc->GetOptions(mask, option); }},
            {"SetOption", 4, [&] { return f.adc->SetOption(1, 1); }},
        });
}

} // namespace
} // namespace ffbtest::features
