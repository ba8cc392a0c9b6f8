// Button swap cancel (0x2005), pointer axes orientation (0x2006) and the wheel
// mode-shift features 0x2110 and 0x2111. Expected bytes are worked out by hand
// from the wire formats.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/input/Feature2005ButtonSwapCancel.hpp"
#include "features/input/Feature2006PointerAxesOrientation.hpp"
#include "features/input/Feature2110Gearflip.hpp"
#include "features/input/Feature2111GearflipWithTunableTorque.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// Checks four input features against a fake device that records sent frames and replays scripted
// outcomes: button swap cancel, pointer axes orientation, and the two gearflip mode features,
// which are reached through IFeature211XGearflipBase. For each feature, request frames are
// compared byte for byte and scripted replies are decoded into outputs. Replies too short to
// decode must fail with CommandResponseTooShort and leave outputs as they were, and failed
// requests must be reported. Setting-change echoes of 0x2005 are fed through onUnexpectedResponse
// to a subscriber. kIndex is the feature index the frames are built with.
constexpr std::uint8_t kIndex = 0x0C;

TEST(ButtonSwapCancelFeature, RequestsAndReplies) {
    using F = Feature2005ButtonSwapCancel;
    // Get is function 0 with no parameters; Set is function 1 with one byte, 1 for true and 0 for
    // false.
    expect_frames<F>(0x2005, kIndex,
                     {
                         {"Get",
                          [](F& f) { return f.GetButtonSwapCancel(nullptr); },
                          {{0x01}},
                          {request_frame(kIndex, 0)}},
                         {"Set(true)",
                          [](F& f) { return f.SetButtonSwapCancel(true); },
                          {{}},
                          {request_frame(kIndex, 1, {0x01})}},
                         {"Set(false)",
                          [](F& f) { return f.SetButtonSwapCancel(false); },
                          {{}},
                          {request_frame(kIndex, 1, {0x00})}},
                     });
    auto device = make_device();
    auto swap = device->make<F>(0x2005, kIndex);
    // Any nonzero reply byte reads as true, 0x02 as well as 0x01; `setting` starts at the opposite
    // of the expected value, so a call that wrote nothing fails the check.
    for (auto [reply, expected] : {std::pair{0x02, true}, {0x00, false}, {0x01, true}}) {
        device->script(FakeOutcome::payload({static_cast<std::uint8_t>(reply)}));
        bool setting = !expected;
        ASSERT_TRUE(swap->GetButtonSwapCancel(&setting));
        EXPECT_EQ(setting, expected);
    }
    bool setting = true;
    expect_request_failures(device, kIndex,
                            {
                                {"Get", 0, [&] { return swap->GetButtonSwapCancel(&setting); }},
                                {"Set", 1, [&] { return swap->SetButtonSwapCancel(false); }},
                            });
    // The failed Get did not overwrite `setting`, which keeps the true it was given.
    EXPECT_TRUE(setting);

    auto unconfigured = make_device();
    auto refused = unconfigured->make<F>(0x2005, kIndex);
    // Set asks the device to be configured before sending; when that is refused it returns false
    // and no frame goes out.
    unconfigured->set_configured_result(false);
    EXPECT_FALSE(refused->SetButtonSwapCancel(true));
    EXPECT_TRUE(unconfigured->frames().empty());
}

// Records each setting change as the id followed by the flag printed as 0 or 1, e.g. "6 1".
class SwapEvents : public Subscriber<IIFeature2005ButtonSwapCancel::SettingChange> {
public:
    void onSettingChange(unsigned id, bool on) override {
        seen.push_back(std::to_string(id) + " " + std::to_string(on));
    }
    std::vector<std::string> seen;
};

// onUnexpectedResponse gets the function number, 6 as the id and the payload. On function 1 only
// the first byte counts, with nonzero meaning on, so {0x00, 0x01} reports off. An empty payload or
// function 0 produces no event.
TEST(ButtonSwapCancelFeature, SettingEchoes) {
    struct Case {
        const char* what;
        unsigned function;
        Bytes payload;
        std::vector<std::string> seen;
    } cases[] = {
        {"function 1, byte 5", 1, {0x05}, {"6 1"}},
        {"function 1, byte 0", 1, {0x00, 0x01}, {"6 0"}},
        {"function 1, empty", 1, {}, {}},
        {"function 0", 0, {0x05}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = make_device();
        auto swap = device->make<Feature2005ButtonSwapCancel>(0x2005, kIndex);
        auto labels = std::make_shared<LabelExecutor>();
        SwapEvents events;
        events.subscribe(swap, executor(labels));
        swap->onUnexpectedResponse(c.function, 6, c.payload);
        EXPECT_EQ(events.seen, c.seen);
        // One label is recorded per delivered event, so cases with no event leave none.
        EXPECT_EQ(labels->labels(),
                  std::vector<std::string>(
                      c.seen.size(), "Feature1B04SpecialKeys::SettingChange::onSettingChange"));
    }
}

TEST(PointerAxesOrientationFeature, RequestsAndReplies) {
    using F = Feature2006PointerAxesOrientation;
    // The 16-bit orientation goes out big-endian after function 1, 0xABCD as 0xAB 0xCD.
    expect_frames<F>(0x2006, kIndex,
                     {
                         {"Get",
                          [](F& f) { return f.GetOrientation(nullptr); },
                          {{0x01, 0x02}},
                          {request_frame(kIndex, 0)}},
                         {"Set(0xABCD)",
                          [](F& f) { return f.SetOrientation(0xABCD, nullptr); },
                          {{0xAB, 0xCD}},
                          {request_frame(kIndex, 1, {0xAB, 0xCD})}},
                     });
    auto device = make_device();
    auto axes = device->make<F>(0x2006, kIndex);
    std::uint16_t value = 0;
    // Only the first two reply bytes form the value: {0x01, 0x02, 0x00} gives 0x0102.
    device->script(exact_reply({0x01, 0x02, 0x00}));
    ASSERT_TRUE(axes->GetOrientation(&value));
    EXPECT_EQ(value, 0x0102);
    device->script(exact_reply({0xAB, 0xCE, 0x00}));
    // Set writes the device's echoed value into the output, so 0xABCE comes back although 0xABCD
    // was requested.
    ASSERT_TRUE(axes->SetOrientation(0xABCD, &value));
    EXPECT_EQ(value, 0xABCE) << "the device's echo";
    expect_request_failures(device, kIndex,
                            {
                                {"Get", 0, [&] { return axes->GetOrientation(&value); }},
                                {"Set", 1, [&] { return axes->SetOrientation(1, &value); }},
                            });
    // The failed requests left the echoed 0xABCE in place.
    EXPECT_EQ(value, 0xABCE);
    // Setting the orientation does not claim the configuration.
    EXPECT_TRUE(device->set_configured_calls().empty());
}

TEST(GearflipFeatures, RequestFrames) {
    using G = Feature2110Gearflip;
    using T = Feature2111GearflipWithTunableTorque;
    // 0x2110 SetMode sends only the low byte of the mode and the value byte: 0x102 goes out as
    // 0x02, and the torque argument 9 is not sent.
    expect_frames<G>(0x2110, kIndex,
                     {
                         {"GetMode",
                          [](G& f) { return f.GetMode(nullptr, nullptr, nullptr); },
                          {{}},
                          {request_frame(kIndex, 0)}},
                         {"SetMode(0x102, 7, 9) sends no torque",
                          [](G& f) { return f.SetMode(0x102, 7, 9, nullptr, nullptr, nullptr); },
                          {{}},
                          {request_frame(kIndex, 1, {0x02, 0x07})}},
                     });
    // 0x2111 has GetCapabilities as function 0, which puts GetMode at 1 and SetMode at 2, and its
    // SetMode carries the torque as a third byte.
    expect_frames<T>(
        0x2111, kIndex,
        {
            {"GetCapabilities",
             [](T& f) { return f.GetCapabilities(nullptr, nullptr, nullptr, nullptr); },
             {{}},
             {request_frame(kIndex, 0)}},
            {"GetMode",
             [](T& f) { return f.GetMode(nullptr, nullptr, nullptr); },
             {{}},
             {request_frame(kIndex, 1)}},
            {"SetMode(0x102, 7, 9)",
             [](T& f) { return f.SetMode(0x102, 7, 9, nullptr, nullptr, nullptr); },
             {{}},
             {request_frame(kIndex, 2, {0x02, 0x07, 0x09})}},
        });
}

TEST(GearflipFeatures, DecodingThroughTheCommonInterface) {
    auto device = make_device();
    // Both features are driven only through the shared base pointer; kIndex + 1 gives the second
    // one its own index.
    std::shared_ptr<IFeature211XGearflipBase> flip =
        device->make<Feature2110Gearflip>(0x2110, kIndex);
    std::shared_ptr<IFeature211XGearflipBase> torque =
        device->make<Feature2111GearflipWithTunableTorque>(0x2111, kIndex + 1);

    std::uint32_t mode = 0;
    std::uint8_t value = 0, torque_value = 0x55;
    device->script(exact_reply({0xF2, 0x07, 0x09}));
    // 0x2110 decodes a mode byte and a value byte and never writes the torque output, which keeps
    // its 0x55 even though the reply has a third byte.
    ASSERT_TRUE(flip->GetMode(&mode, &value, &torque_value));
    EXPECT_EQ(std::make_tuple(mode, value, torque_value),
              std::make_tuple(0xF2u, std::uint8_t{7}, std::uint8_t{0x55}))
        << "0x2110 has no torque byte";
    device->script(exact_reply({0x03, 0x04, 0x09}));
    ASSERT_TRUE(flip->SetMode(1, 2, 3, &mode, &value, &torque_value));
    EXPECT_EQ(std::make_tuple(mode, value, torque_value),
              std::make_tuple(3u, std::uint8_t{4}, std::uint8_t{0x55}));

    device->script(exact_reply({0xF2, 0x07, 0x09}));
    // On 0x2111 the same three-byte reply also fills the torque output, here with 9.
    ASSERT_TRUE(torque->GetMode(&mode, &value, &torque_value));
    EXPECT_EQ(std::make_tuple(mode, value, torque_value),
              std::make_tuple(0xF2u, std::uint8_t{7}, std::uint8_t{9}));
    device->script(exact_reply({0x01, 0x02, 0x03}));
    // The outputs are the device's echo, 1, 2 and 3, not the 9s that were requested.
    ASSERT_TRUE(torque->SetMode(9, 9, 9, &mode, &value, &torque_value));
    EXPECT_EQ(std::make_tuple(mode, value, torque_value),
              std::make_tuple(1u, std::uint8_t{2}, std::uint8_t{3}));

    bool flag = false;
    std::uint8_t v0 = 0, v1 = 0, v2 = 0;
    // Capabilities decode a flag from the first byte (0x03 reads as true) and then three value
    // bytes, 10, 11 and 12.
    device->script(exact_reply({0x03, 0x0A, 0x0B, 0x0C}));
    ASSERT_TRUE(torque->GetCapabilities(&flag, &v0, &v1, &v2));
    EXPECT_EQ(std::make_tuple(flag, v0, v1, v2),
              std::make_tuple(true, std::uint8_t{10}, std::uint8_t{11}, std::uint8_t{12}));

    // 0x2110 has no capability request.
    device->clear_requests();
    // Through the base, this call returns false without sending any frame and leaves v0 at the 10
    // written above.
    EXPECT_FALSE(flip->GetCapabilities(&flag, &v0, &v1, &v2));
    EXPECT_TRUE(device->frames().empty());
    EXPECT_EQ(v0, 10);
}

TEST(GearflipFeatures, ShortRepliesAndFailures) {
    auto device = make_device();
    auto flip = device->make<Feature2110Gearflip>(0x2110, kIndex);
    auto torque = device->make<Feature2111GearflipWithTunableTorque>(0x2111, kIndex);
    std::uint32_t mode = 77;
    std::uint8_t value = 0;
    bool flag = false;
    // Each reply is one byte short of what 0x2111 decodes: a mode or mode echo needs three bytes,
    // capabilities need four.
    struct Case {
        const char* what;
        Bytes reply;
        std::function<bool()> call;
    } cases[] = {
        {"0x2111 mode of 2 bytes",
         {0x01, 0x02},
         [&] { return torque->GetMode(&mode, &value, &value); }},
        {"0x2111 mode echo of 2 bytes",
         {0x01, 0x02},
         [&] { return torque->SetMode(1, 2, 3, &mode, &value, &value); }},
        {"0x2111 capabilities of 3 bytes",
         {0x01, 0x02, 0x03},
         [&] { return torque->GetCapabilities(&flag, &value, &value, &value); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device->script(exact_reply(c.reply));
        // The last error is reset before each call so the check sees the code set by this call
        // alone.
        set_last_error_code(ErrorCode::Success);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    }
    // The short replies wrote nothing: mode keeps its seeded 77 and flag stays false.
    EXPECT_EQ(mode, 77u);
    EXPECT_FALSE(flag);
    // The function numbers follow the frame tables: 0x2110 uses 0 and 1, 0x2111 uses 0, 1 and 2,
    // both on kIndex.
    expect_request_failures(
        device, kIndex,
        {
            {"0x2110 GetMode", 0, [&] { return flip->GetMode(&mode, nullptr, nullptr); }},
            {"0x2110 SetMode", 1, [&] { return flip->SetMode(1, 1, 1, &mode, nullptr, nullptr); }},
            {"0x2111 GetCapabilities", 0,
             [&] { return torque->GetCapabilities(nullptr, nullptr, nullptr, nullptr); }},
            {"0x2111 GetMode", 1, [&] { return torque->GetMode(&mode, nullptr, nullptr); }},
            {"0x2111 SetMode", 2,
             [&] { return torque->SetMode(1, 1, 1, &mode, nullptr, nullptr); }},
        });
    EXPECT_EQ(mode, 77u);
    // None of these mode calls asked the device to be configured.
    EXPECT_TRUE(device->set_configured_calls().empty());
}

} // namespace
} // namespace ffbtest::features
