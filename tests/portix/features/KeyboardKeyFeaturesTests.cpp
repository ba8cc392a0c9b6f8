// Fn inversion (0x40A0, 0x40A2), lock-key state (0x4220), disable keys
// (0x4521) and disable keys by usage (0x4522). Expected bytes are worked out
// by hand from the wire formats.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/input/Feature40A0FnInversion.hpp"
#include "features/input/Feature40A2FnInversion.hpp"
#include "features/input/Feature4220LockKeyState.hpp"
#include "features/input/Feature4521DisableKeys.hpp"
#include "features/input/Feature4522DisableKeysByUsage.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"
#include "tests/portix/features/StackFrameSpan.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// Feature index put in every request frame; later tests add small offsets so each feature made on
// one device gets its own index.
constexpr std::uint8_t kIndex = 7;

// Five key flags, all true at start, so a test can tell whether a call wrote them; flags() copies
// them into a vector that gtest can compare and print in one step.
struct Keys {
    bool k[5] = {true, true, true, true, true};
    std::vector<bool> flags() const { return {k[0], k[1], k[2], k[3], k[4]}; }
};

// Each case gives a label, the call, the replies scripted for it and the frames it must send;
// request_frame(index, function, params) builds each expected frame.
TEST(KeyboardKeyFeatures, RequestFrames) {
    bool b = false;
    bool c = false;
    unsigned limit = 0;
    Keys keys;
    // Get is function 0 with no params, and Set is function 1 with one byte: 0x01 for true and
    // 0x00 for false.
    expect_frames<Feature40A0FnInversion>(0x40A0, kIndex,
                                          {{"GetFnInversion",
                                            [&](auto& f) { return f.GetFnInversion(b); },
                                            {{0x01}},
                                            {request_frame(kIndex, 0)}},
                                           {"SetFnInversion(true)",
                                            [](auto& f) { return f.SetFnInversion(true); },
                                            {{0x01}},
                                            {request_frame(kIndex, 1, {0x01})}},
                                           {"SetFnInversion(false)",
                                            [](auto& f) { return f.SetFnInversion(false); },
                                            {{}},
                                            {request_frame(kIndex, 1, {0x00})}}});
    // Unlike 0x40A0, this Get carries a 0x00 param byte, and Set passes its integer argument
    // through as that byte, so 0x5A goes out unchanged.
    expect_frames<Feature40A2FnInversion>(0x40A2, kIndex,
                                          {{"GetFnInversion",
                                            [&](auto& f) { return f.GetFnInversion(b, c); },
                                            {{}},
                                            {request_frame(kIndex, 0, {0x00})}},
                                           {"SetFnInversion(0x5A)",
                                            [](auto& f) { return f.SetFnInversion(0x5A); },
                                            {{}},
                                            {request_frame(kIndex, 1, {0x5A})}}});
    // A null output pointer still sends the request; only the frame is checked here.
    expect_frames<Feature4220LockKeyState>(0x4220, kIndex,
                                           {{"GetLockKeyState",
                                             [](auto& f) { return f.GetLockKeyState(nullptr); },
                                             {{}},
                                             {request_frame(kIndex, 0)}}});
    expect_frames<Feature4521DisableKeys>(
        0x4521, kIndex,
        {{"GetCapabilities",
          [&](auto& f) {
              return f.GetCapabilities(keys.k[0], keys.k[1], keys.k[2], keys.k[3], keys.k[4]);
          },
          {{}},
          {request_frame(kIndex, 0, {0x00})},
          1}});
    // The five keys share one byte, first key in bit 4 down to the fifth in bit 0: T F T F T gives
    // 0b10101 = 0x15, and T F F F F gives 0b10000 = 0x10. GetDisabledKeys is function 1 with a
    // 0x00 param.
    expect_frames<Feature4521DisableKeys>(
        0x4521, kIndex,
        {{"GetDisabledKeys",
          [&](auto& f) {
              return f.GetDisabledKeys(keys.k[0], keys.k[1], keys.k[2], keys.k[3], keys.k[4]);
          },
          {{}},
          {request_frame(kIndex, 1, {0x00})}},
         {"SetDisabledKeys(T F T F T)",
          [](auto& f) { return f.SetDisabledKeys(true, false, true, false, true); },
          {{}},
          {request_frame(kIndex, 2, {0x15})}},
         {"SetDisabledKeys(T F F F F)",
          [](auto& f) { return f.SetDisabledKeys(true, false, false, false, false); },
          {{}},
          {request_frame(kIndex, 2, {0x10})}}});
    // fifteen holds 0x04..0x12 and sixteen holds 0x04..0x13, enough to fill one chunk exactly and
    // to spill one usage into a second.
    std::vector<unsigned> fifteen;
    std::vector<unsigned> sixteen;
    for (unsigned i = 0; i < 16; ++i) {
        if (i < 15) {
            fifteen.push_back(0x04 + i);
        }
        sixteen.push_back(0x04 + i);
    }
    Bytes fifteen_bytes;
    for (unsigned u : fifteen) {
        fifteen_bytes.push_back(static_cast<Byte>(u));
    }
    // One full chunk as it goes on the wire: the fifteen usage bytes followed by the 0x00
    // terminator.
    Bytes fifteen_and_end = fifteen_bytes;
    fifteen_and_end.push_back(0x00);
    // Usages go out with function 1, at most fifteen per request, each request ended by 0x00. An
    // empty list still sends a lone terminator, sixteen usages give a full chunk and then {0x13,
    // 0x00}, and 0x1E2 is sent as its low byte 0xE2 only.
    expect_frames<Feature4522DisableKeysByUsage>(
        0x4522, kIndex,
        {{"GetUsageLimit",
          [&](auto& f) { return f.GetUsageLimit(limit); },
          {{}},
          {request_frame(kIndex, 0)}},
         {"SendUsagesInChunks(none)",
          [](auto& f) { return f.SendUsagesInChunks({}); },
          {{}},
          {request_frame(kIndex, 1, {0x00})}},
         {"SendUsagesInChunks(15)",
          [&](auto& f) { return f.SendUsagesInChunks(fifteen); },
          {{}},
          {request_frame(kIndex, 1, fifteen_and_end)}},
         {"SendUsagesInChunks(16)",
          [&](auto& f) { return f.SendUsagesInChunks(sixteen); },
          {{}, {}},
          {request_frame(kIndex, 1, fifteen_and_end), request_frame(kIndex, 1, {0x13, 0x00})}},
         {"SendUsagesInChunks(0x1E2)",
          [](auto& f) { return f.SendUsagesInChunks({0x1E2}); },
          {{}},
          {request_frame(kIndex, 1, {0xE2, 0x00})}},
         {"SendUsagesUpToLimit, limit 4",
          [](auto& f) {
              // The limit is read first with function 0; a reply of 4 cuts the six usages to
              // 0x04..0x07, sent in one function-2 request with the 0x00 terminator.
              return f.SendUsagesUpToLimit({0x04, 0x05, 0x06, 0x07, 0x08, 0x09});
          },
          {{0x04}, {}},
          {request_frame(kIndex, 0), request_frame(kIndex, 2, {0x04, 0x05, 0x06, 0x07, 0x00})}},
         {"SendUsagesUpToLimit, limit 0",
          [](auto& f) {
              // A limit of 0 sends only the terminator; the next case shows that a limit of 0xFF,
              // above the list length, sends the whole list.
              return f.SendUsagesUpToLimit({0x04, 0x05});
          },
          {{0x00}, {}},
          {request_frame(kIndex, 0), request_frame(kIndex, 2, {0x00})}},
         {"SendUsagesUpToLimit, limit above the list",
          [](auto& f) { return f.SendUsagesUpToLimit({0x04}); },
          {{0xFF}, {}},
          {request_frame(kIndex, 0), request_frame(kIndex, 2, {0x04, 0x00})}},
         {"CallFunction3",
          [](auto& f) { return f.CallFunction3(); },
          {{}},
          {request_frame(kIndex, 3)}}});
}

TEST(KeyboardKeyFeatures, RepliesDecode) {
    auto device = make_device();
    auto fn = device->make<Feature40A0FnInversion>(0x40A0, kIndex);
    // Only bit 0 of the 0x40A0 reply decides: 0x11 and 0xF1 read as true, 0x02 as false. out
    // starts at the opposite value, so each pass proves the call wrote it.
    for (const auto& [byte, inverted] : std::vector<std::pair<Byte, bool>>{
             {0x01, true}, {0x11, true}, {0xF1, true}, {0x00, false}, {0x02, false}}) {
        SCOPED_TRACE(static_cast<int>(byte));
        device->script(FakeOutcome::payload({byte}));
        bool out = !inverted;
        EXPECT_TRUE(fn->GetFnInversion(out));
        EXPECT_EQ(out, inverted);
    }

    auto fn2 = device->make<Feature40A2FnInversion>(0x40A2, kIndex + 1);
    // Both outputs start opposite to the values expected below, so first=false and second=true can
    // only come from the decoded reply.
    device->script(exact_reply({0x00, 0x05, 0x01}));
    bool first = true;
    bool second = false;
    EXPECT_TRUE(fn2->GetFnInversion(first, second));
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);

    auto lock = device->make<Feature4220LockKeyState>(0x4220, kIndex + 2);
    // 0x83 arrives as 131, so the byte is read unsigned rather than sign-extended into the short.
    device->script(FakeOutcome::payload({0x83}));
    short state = 0;
    EXPECT_TRUE(lock->GetLockKeyState(&state));
    EXPECT_EQ(state, 131);

    auto keys = device->make<Feature4521DisableKeys>(0x4521, kIndex + 3);
    Keys k;
    // Capability flags come out first key from bit 4: 0x13 = 0b10011 gives T F F T T.
    device->script(exact_reply({0x13, 0x00, 0x00}));
    EXPECT_TRUE(keys->GetCapabilities(k.k[0], k.k[1], k.k[2], k.k[3], k.k[4]));
    EXPECT_EQ(k.flags(), (std::vector<bool>{true, false, false, true, true}));
    // 0xEA = 0b11101010; only its low five bits 01010 count, giving F T F T F, so the top three
    // bits are dropped.
    device->script(FakeOutcome::payload({0xEA}));
    EXPECT_TRUE(keys->GetDisabledKeys(k.k[0], k.k[1], k.k[2], k.k[3], k.k[4]));
    EXPECT_EQ(k.flags(), (std::vector<bool>{false, true, false, true, false}));

    auto dku = device->make<Feature4522DisableKeysByUsage>(0x4522, kIndex + 4);
    // 0xC8 decodes as a limit of 200.
    device->script(FakeOutcome::payload({0xC8}));
    unsigned limit = 0;
    EXPECT_TRUE(dku->GetUsageLimit(limit));
    EXPECT_EQ(limit, 200u);
}

TEST(KeyboardKeyFeatures, ShortRepliesAndRefusedClaims) {
    auto device = make_device();
    auto fn2 = device->make<Feature40A2FnInversion>(0x40A2, kIndex);
    auto keys = device->make<Feature4521DisableKeys>(0x4521, kIndex + 1);
    bool a = false;
    bool b = false;
    Keys k;
    const Keys untouched;
    struct Case {
        const char* what;
        std::function<bool()> call;
    } cases[] = {
        {"40A2 GetFnInversion", [&] { return fn2->GetFnInversion(a, b); }},
        {"4521 GetCapabilities",
         [&] { return keys->GetCapabilities(k.k[0], k.k[1], k.k[2], k.k[3], k.k[4]); }},
        {"4521 GetDisabledKeys",
         [&] { return keys->GetDisabledKeys(k.k[0], k.k[1], k.k[2], k.k[3], k.k[4]); }},
    };
    // One payload byte where two are needed.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        device->script(exact_reply({0x01}));
        // Resetting the last error before each call makes the check below prove that the failing
        // call itself set CommandResponseTooShort.
        set_last_error_code(ErrorCode::Success);
        EXPECT_FALSE(c.call());
        EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    }
    // Still all true: a too-short reply leaves the caller's flags as they were.
    EXPECT_EQ(k.flags(), untouched.flags());

    // With the device's configured result set to false, both setters return false and no frame
    // reaches the device; clear_requests first drops the frames left from the loop above.
    device->set_configured_result(false);
    device->clear_requests();
    EXPECT_FALSE(fn2->SetFnInversion(1));
    EXPECT_FALSE(keys->SetDisabledKeys(true, true, true, true, true));
    EXPECT_TRUE(device->frames().empty());
}

TEST(KeyboardKeyFeatures, ChunkedUsagesStopAtTheFirstFailure) {
    auto device = make_device();
    auto dku = device->make<Feature4522DisableKeysByUsage>(0x4522, kIndex);
    // A device error on the first chunk ends the call: 40 usages would need three requests (15,
    // 15, 10), but only one frame is sent.
    device->script(FakeOutcome::device_error(5));
    EXPECT_FALSE(dku->SendUsagesInChunks(std::vector<unsigned>(40, 0x04)));
    EXPECT_EQ(device->frames().size(), 1u);

    device->clear_requests();
    // When the limit query itself fails, no function-2 request follows it.
    device->script(FakeOutcome::device_error(5));
    EXPECT_FALSE(dku->SendUsagesUpToLimit({0x04}));
    EXPECT_EQ(device->frames(), std::vector<Bytes>{request_frame(kIndex, 0)});
}

// A long list goes out 15 usages a request, each request ended by 0x00; the
// simulated device keeps the low bytes in the order they came.
TEST(KeyboardKeyFeatures, AVeryLongUsageListReachesTheSimulatedDeviceWhole) {
    // 48000 is a multiple of 15, so exactly 3200 full chunks are expected and none partial.
    constexpr std::size_t kUsages = 48000;
    auto simulated = std::make_shared<SimulatedVxpDevice>();
    const auto index = simulated->add_feature(0x4522);
    auto received = std::make_shared<Bytes>();
    auto unended = std::make_shared<int>(0);
    auto frames = std::make_shared<StackFrameSpan>();
    // The handler strips each request's trailing 0x00 and appends the rest, counts requests
    // lacking that terminator in unended, and notes its stack frame address for the depth check.
    // Its state lives in shared_ptrs captured by value, so the test reads what the handler wrote.
    simulated->set_handler(0x4522, [received, unended, frames](const FeatureRequest& r) {
        frames->note(__builtin_frame_address(0));
        if (r.params.empty() || r.params.back() != 0x00) {
            ++*unended;
        } else {
            received->insert(received->end(), r.params.begin(), r.params.end() - 1);
        }
        return FeatureReply::payload({});
    });
    auto device = make_device();
    device->forward_to(simulated);
    auto dku = device->make<Feature4522DisableKeysByUsage>(0x4522, index);

    std::vector<unsigned> usages(kUsages);
    Bytes low_bytes(kUsages);
    for (std::size_t i = 0; i < kUsages; ++i) {
        // Usages start at 0x100 so every one needs more than a byte; the cast to Byte keeps i mod
        // 256, the low byte the device should receive.
        usages[i] = static_cast<unsigned>(0x100 + i);
        low_bytes[i] = static_cast<Byte>(usages[i]);
    }
    EXPECT_TRUE(dku->SendUsagesInChunks(usages));
    EXPECT_EQ(simulated->request_count(RequestFilter::for_function(0x4522, 1)), kUsages / 15);
    EXPECT_EQ(*unended, 0);
    EXPECT_TRUE(*received == low_bytes) << "the usages in order, each once";
    // A small spread of frame addresses shows the chunks are sent one after another at the same
    // depth, not by nested calls whose depth would grow with the list.
    EXPECT_LT(frames->span(), kStackSlack) << "every chunk from the same stack depth";
}

TEST(KeyboardKeyFeatures, RequestFailuresPassThrough) {
    auto device = make_device();
    auto fn = device->make<Feature40A0FnInversion>(0x40A0, 1);
    auto fn2 = device->make<Feature40A2FnInversion>(0x40A2, 2);
    auto lock = device->make<Feature4220LockKeyState>(0x4220, 3);
    auto keys = device->make<Feature4521DisableKeys>(0x4521, 4);
    auto dku = device->make<Feature4522DisableKeysByUsage>(0x4522, 5);
    bool a = false;
    bool b = false;
    unsigned limit = 0;
    // expect_request_failures takes the feature index and, for each operation, the function number
    // its failing request must carry.
    const auto each = [&](std::uint8_t index, std::vector<Operation> ops) {
        expect_request_failures(device, index, ops);
    };
    each(1, {{"GetFnInversion", 0, [&] { return fn->GetFnInversion(a); }},
             {"SetFnInversion", 1, [&] { return fn->SetFnInversion(true); }}});
    each(2, {{"GetFnInversion", 0, [&] { return fn2->GetFnInversion(a, b); }},
             {"SetFnInversion", 1, [&] { return fn2->SetFnInversion(1); }}});
    each(3, {{"GetLockKeyState", 0, [&] { return lock->GetLockKeyState(nullptr); }}});
    each(4, {{"GetCapabilities", 0, [&] { return keys->GetCapabilities(a, a, a, a, a); }},
             {"SetDisabledKeys", 2, [&] { return keys->SetDisabledKeys(a, a, a, a, a); }}});
    // The extra {{0x01}} reply answers the limit query of SendUsagesUpToLimit, so the request
    // under test is the function-2 one that follows.
    each(5, {{"GetUsageLimit", 0, [&] { return dku->GetUsageLimit(limit); }},
             {"SendUsagesUpToLimit", 2, [&] { return dku->SendUsagesUpToLimit({1}); }, {{0x01}}},
             {"CallFunction3", 3, [&] { return dku->CallFunction3(); }}});
}

// One subscriber for three event interfaces; each callback appends a line to seen, and the two
// onSettingChange overloads are told apart by their parameter lists.
class KeyEvents : public Subscriber<IIFeature40A2FnInversion::SettingChange>,
                  public Subscriber<IIFeature4220LockKeyState::Report>,
                  public Subscriber<IIFeature4521DisableKeys::SettingChange> {
public:
    void onSettingChange(unsigned int sw, bool on) override {
        seen.push_back("fn " + std::to_string(sw) + " " + std::to_string(on));
    }
    void onLockKeyChange(short state) override { seen.push_back("lock " + std::to_string(state)); }
    // The five flags are written as digits with no separator, so "01010" reads key 1 through key
    // 5.
    void onSettingChange(unsigned int sw, bool k1, bool k2, bool k3, bool k4, bool k5) override {
        seen.push_back("keys " + std::to_string(sw) + " " + std::to_string(k1) +
                       std::to_string(k2) + std::to_string(k3) + std::to_string(k4) +
                       std::to_string(k5));
    }
    std::vector<std::string> seen;
};

TEST(KeyboardKeyFeatures, EventsAndEchoes) {
    auto device = make_device();
    auto fn2 = device->make<Feature40A2FnInversion>(0x40A2, 2);
    auto lock = device->make<Feature4220LockKeyState>(0x4220, 3);
    auto keys = device->make<Feature4521DisableKeys>(0x4521, 4);
    KeyEvents events;
    auto labels = std::make_shared<LabelExecutor>();
    // subscribe is inherited from each of the three bases, so the casts pick which one subscribes;
    // all three route through the same label executor.
    static_cast<Subscriber<IIFeature40A2FnInversion::SettingChange>&>(events).subscribe(
        fn2, executor(labels));
    static_cast<Subscriber<IIFeature4220LockKeyState::Report>&>(events).subscribe(lock,
                                                                                  executor(labels));
    static_cast<Subscriber<IIFeature4521DisableKeys::SettingChange>&>(events).subscribe(
        keys, executor(labels));

    device->inject_unexpected_response(2, 1, 5, {0x02});
    device->inject_unexpected_response(2, 0, 5, {0x01});
    device->inject_notification(3, 3, {0x02});
    device->inject_unexpected_response(4, 2, 6, {0x0A});
    device->inject_unexpected_response(4, 1, 6, {0x0A});
    EXPECT_EQ(events.seen, (std::vector<std::string>{"fn 5 1", "lock 2", "keys 6 01010"}));
    // The executor records one label per delivered callback, in delivery order.
    EXPECT_EQ(labels->labels(),
              (std::vector<std::string>{"Feature40A2FnInversion::SettingChange::onSettingChange",
                                        "Feature4220LockKeyState::Report::onLockKeyChange",
                                        "Feature4521DisableKeys::SettingChange::onSettingChange"}));

    // Payloads as short as the handlers may be handed.
    events.seen.clear();
    set_last_error_code(ErrorCode::Success);
    // Empty payloads on unexpected responses are dropped without an event and without touching the
    // last error.
    fn2->onUnexpectedResponse(1, 5, {});
    keys->onUnexpectedResponse(2, 6, {});
    EXPECT_EQ(last_error_status().code, ErrorCode::Success);
    // An empty feature report, unlike those, sets CommandResponseTooShort.
    lock->onFeatureReport(0, {});
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    // 0xFF reports as 255, not -1.
    lock->onFeatureReport(1, {0xFF});
    EXPECT_EQ(events.seen, (std::vector<std::string>{"lock 255"}));
}

} // namespace
} // namespace ffbtest::features
