// HID usage reporting (0x1BC0) and persistent remappable actions (0x1C00).
// Expected bytes are worked out by hand from the wire formats.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/input/Feature1BC0ReportHIDUsages.hpp"
#include "features/input/Feature1C00PersistentRemappableAction.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"
#include "tests/portix/features/StackFrameSpan.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// The index the feature is registered at in each test here, and so the index in every expected
// frame.
constexpr std::uint8_t kIndex = 0x0B;

using Package = IIFeature1BC0ReportHIDUsages::UsagePackage;

// Returns `count` consecutive values starting at `first`.
std::vector<unsigned> usages(unsigned first, unsigned count) {
    std::vector<unsigned> out;
    for (unsigned i = 0; i < count; ++i) {
        out.push_back(first + i);
    }
    return out;
}

// Each request carries the selector, the usage page as a big-endian 16-bit word, then up to six
// usages as big-endian words: 3 + 12 = 15 bytes. A longer list is split into chunks of six, and
// each chunk repeats the selector and page. For example, 14 usages go out as 6, 6 and 2.
TEST(ReportHIDUsagesFeature, SetUsagesSendsSixUsagesPerRequest) {
    using F = Feature1BC0ReportHIDUsages;
    expect_frames<F>(
        0x1BC0, kIndex,
        {
            {"two usages",
             [](F& f) {
                 return f.SetUsages(0x01, Package{0x0007, {0x04, 0x05}});
             },
             {{}},
             {request_frame(kIndex, 1, {0x01, 0x00, 0x07, 0x00, 0x04, 0x00, 0x05})}},
            {"usage page and usages cut to 16 bits",
             [](F& f) {
                 // 0x10007 goes out as 00 07 and 0x10005 as 00 05, because only the low 16 bits
                 // are sent.
                 return f.SetUsages(0x02, Package{0x10007, {0x10005, 0xABCD}});
             },
             {{}},
             {request_frame(kIndex, 1, {0x02, 0x00, 0x07, 0x00, 0x05, 0xAB, 0xCD})}},
            {"six usages: one 15-byte request",
             [](F& f) {
                 return f.SetUsages(0x01, Package{0x0C, usages(0x10, 6)});
             },
             {{}},
             {request_frame(kIndex, 1,
                            {0x01, 0x00, 0x0C, 0x00, 0x10, 0x00, 0x11, 0x00, 0x12, 0x00, 0x13, 0x00,
                             0x14, 0x00, 0x15})}},
            {"eight usages: 6 and then 2, each with the usage page",
             [](F& f) {
                 return f.SetUsages(0x01, Package{0x0C, usages(0x10, 8)});
             },
             {{}, {}},
             {request_frame(kIndex, 1,
                            {0x01, 0x00, 0x0C, 0x00, 0x10, 0x00, 0x11, 0x00, 0x12, 0x00, 0x13, 0x00,
                             0x14, 0x00, 0x15}),
              request_frame(kIndex, 1, {0x01, 0x00, 0x0C, 0x00, 0x16, 0x00, 0x17})}},
            {"fourteen usages: 6, 6 and 2",
             [](F& f) {
                 return f.SetUsages(0x01, Package{0x0C, usages(0x10, 14)});
             },
             {{}, {}, {}},
             {request_frame(kIndex, 1,
                            {0x01, 0x00, 0x0C, 0x00, 0x10, 0x00, 0x11, 0x00, 0x12, 0x00, 0x13, 0x00,
                             0x14, 0x00, 0x15}),
              request_frame(kIndex, 1,
                            {0x01, 0x00, 0x0C, 0x00, 0x16, 0x00, 0x17, 0x00, 0x18, 0x00, 0x19, 0x00,
                             0x1A, 0x00, 0x1B}),
              request_frame(kIndex, 1, {0x01, 0x00, 0x0C, 0x00, 0x1C, 0x00, 0x1D})}},
            {"ResetUsages", [](F& f) { return f.ResetUsages(); }, {{}}, {request_frame(kIndex, 2)}},
        });
}

TEST(ReportHIDUsagesFeature, RefusalsAndFailures) {
    auto device = make_device();
    auto hid = device->make<Feature1BC0ReportHIDUsages>(0x1BC0, kIndex);
    // An empty list and a one-usage list are both refused before any request is sent.
    EXPECT_FALSE(hid->SetUsages(1, Package{7, {}}));
    EXPECT_FALSE(hid->SetUsages(1, Package{7, {0x04}}));
    EXPECT_TRUE(device->frames().empty());

    // Seven usages: the full chunk goes, the single last usage does not.
    device->script_payloads({{}});
    EXPECT_FALSE(hid->SetUsages(1, Package{7, usages(1, 7)}));
    EXPECT_EQ(device->frames().size(), 1u);

    // A failed chunk stops the rest.
    device->clear_requests();
    // The first chunk fails with device error 5, reported as Vxp20NotAllowed, and the second chunk
    // of eight usages is never sent.
    device->script(FakeOutcome::device_error(5));
    set_last_error_code(ErrorCode::Success);
    EXPECT_FALSE(hid->SetUsages(1, Package{7, usages(1, 8)}));
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20NotAllowed);
    EXPECT_EQ(device->frames().size(), 1u);

    expect_request_failures(device, kIndex,
                            {
                                {"SetUsages", 1,
                                 [&] {
                                     return hid->SetUsages(1, Package{7, {4, 5}});
                                 }},
                                {"ResetUsages", 2, [&] { return hid->ResetUsages(); }},
                            });
}

// Every request of a long list repeats the selector and usage page; the
// simulated device keeps the usages in the order they came.
TEST(ReportHIDUsagesFeature, AVeryLongListReachesTheSimulatedDeviceWhole) {
    // 48000 usages make 8000 six-usage requests.
    constexpr unsigned kUsages = 48000;
    auto simulated = std::make_shared<SimulatedVxpDevice>();
    const auto index = simulated->add_feature(0x1BC0);
    auto received = std::make_shared<std::vector<unsigned>>();
    auto misframed = std::make_shared<int>(0);
    auto frames = std::make_shared<StackFrameSpan>();
    // The handler flags any request that does not start with selector 01 and page 000C. It
    // collects usages two bytes at a time from parameter offset 3, and records its stack frame
    // address for each call.
    simulated->set_handler(0x1BC0, [received, misframed, frames](const FeatureRequest& r) {
        frames->note(__builtin_frame_address(0));
        if (r.params.size() < 3 || r.params[0] != 0x01 || be16_at(r.params, 1) != 0x0C) {
            ++*misframed;
        }
        for (std::size_t i = 3; i + 1 < r.params.size(); i += 2) {
            received->push_back(be16_at(r.params, i));
        }
        return FeatureReply::payload({});
    });
    auto device = make_device();
    device->forward_to(simulated);
    auto hid = device->make<Feature1BC0ReportHIDUsages>(0x1BC0, index);

    const auto list = usages(0x10, kUsages);
    EXPECT_TRUE(hid->SetUsages(0x01, Package{0x0C, list}));
    EXPECT_EQ(simulated->request_count(RequestFilter::for_function(0x1BC0, 1)), kUsages / 6);
    EXPECT_EQ(*misframed, 0);
    std::vector<unsigned> sent;
    for (unsigned usage : list) {
        sent.push_back(usage & 0xFFFF);
    }
    EXPECT_TRUE(*received == sent) << "the usages in order, each once";
    // A small spread of handler frame addresses shows each chunk is sent from the same stack
    // depth, not one level deeper per chunk.
    EXPECT_LT(frames->span(), kStackSlack) << "every chunk from the same stack depth";

    // One usage past a full chunk is still refused once its turn comes.
    simulated->clear_record();
    // With one extra usage, all 8000 full chunks are still sent before the last single usage is
    // refused.
    EXPECT_FALSE(hid->SetUsages(0x01, Package{0x0C, usages(0x10, kUsages + 1)}));
    EXPECT_EQ(simulated->request_count(), kUsages / 6);
}

TEST(ReportHIDUsagesFeature, ProbeAsksNothingEvenWithoutADevice) {
    auto device = make_device();
    auto hid = device->make<Feature1BC0ReportHIDUsages>(0x1BC0, kIndex);
    // Probe succeeds with the device gone because it sends no request.
    device.reset();
    EXPECT_TRUE(hid->Probe());
}

class UsageEvents : public Subscriber<IIFeature1BC0ReportHIDUsages::Report> {
public:
    // Formats a package as "page: u1 u2 ...", for example "7: 4 44".
    void OnUsageEvent(const Package& package) override {
        std::string text = std::to_string(package.usagePage) + ":";
        for (auto u : package.usages) {
            text += " " + std::to_string(u);
        }
        seen.push_back(text);
    }
    std::vector<std::string> seen;
};

// An event 0 payload is a big-endian usage page followed by big-endian usages. Zero words are
// skipped, a last odd byte is ignored, and 01 07 reads as 263. Event index 1 gives no call.
TEST(ReportHIDUsagesFeature, UsageReports) {
    struct Case {
        const char* what;
        unsigned index;
        Bytes payload;
        std::vector<std::string> seen;
    } cases[] = {
        {"zeros are empty positions",
         0,
         {0x00, 0x07, 0x00, 0x04, 0x00, 0x00, 0x00, 0x2C, 0, 0, 0, 0, 0, 0, 0, 0},
         {"7: 4 44"}},
        {"seven usages fill 16 bytes",
         0,
         {0x00, 0x0C, 0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0x01, 0x07},
         {"12: 1 2 3 4 5 6 263"}},
        {"a trailing odd byte is no usage", 0, {0x00, 0x07, 0x00, 0x04, 0x05}, {"7: 4"}},
        {"only the usage page", 0, {0x00, 0x07}, {"7:"}},
        {"event index 1",
         1,
         {0x00, 0x07, 0x00, 0x04, 0x00, 0x00, 0x00, 0x2C, 0, 0, 0, 0, 0, 0, 0, 0},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = make_device();
        auto hid = device->make<Feature1BC0ReportHIDUsages>(0x1BC0, kIndex);
        auto labels = std::make_shared<LabelExecutor>();
        UsageEvents events;
        events.subscribe(hid, executor(labels));
        hid->onFeatureReport(c.index, c.payload);
        EXPECT_EQ(events.seen, c.seen);
        EXPECT_EQ(labels->labels(),
                  std::vector<std::string>(c.seen.size(),
                                           "IFeature1BC0ReportHIDUsages::Report::OnUsageEvent"));
    }
}

// ---- 0x1C00 -------------------------------------------------------------

using Entry = IFeature1C00PersistentRemappableAction::ActionEntry;

// Every request is 16 bytes laid out by hand. Arguments shown as 16-bit, such as 0x00C4 and
// 0x0050, go out as two big-endian bytes, while the others send only their low byte. For example,
// GetActionId(0x102, 0x203) sends 02 03 and ResetAction(0x12C4, 0x101) sends 12 C4 01.
TEST(PersistentRemappableActionFeature, RequestFrames) {
    using F = Feature1C00PersistentRemappableAction;
    int a = 0, b = 0;
    Entry entry;
    expect_frames<F>(
        0x1C00, kIndex,
        {
            {"GetCount", [&](F& f) { return f.GetCount(&a); }, {{}}, {request_frame(kIndex, 0)}},
            {"GetInfo", [&](F& f) { return f.GetInfo(&a, &b); }, {{}}, {request_frame(kIndex, 1)}},
            {"GetActionId(0x102, 0x203)",
             [&](F& f) { return f.GetActionId(0x102, 0x203, &a); },
             {{}},
             {request_frame(kIndex, 2, {0x02, 0x03})}},
            {"GetAction(0x00C4, 1)",
             [&](F& f) { return f.GetAction(0x00C4, 1, &entry); },
             {{}},
             {request_frame(kIndex, 3, {0x00, 0xC4, 0x01})}},
            {"SetAction(0x00C4, 1, 2, 0x0050, 3)",
             [](F& f) { return f.SetAction(0x00C4, 1, 2, 0x0050, 3); },
             {{}},
             {request_frame(kIndex, 4, {0x00, 0xC4, 0x01, 0x02, 0x00, 0x50, 0x03})}},
            {"ResetAction(0x12C4, 0x101)",
             [](F& f) { return f.ResetAction(0x12C4, 0x101); },
             {{}},
             {request_frame(kIndex, 5, {0x12, 0xC4, 0x01})}},
            {"ResetAll(0x102)",
             [](F& f) { return f.ResetAll(0x102); },
             {{}},
             {request_frame(kIndex, 6, {0x02})}},
        });
}

TEST(PersistentRemappableActionFeature, DecodesReplies) {
    auto device = make_device();
    auto remap = device->make<Feature1C00PersistentRemappableAction>(0x1C00, kIndex);
    int count = 0, info0 = 0, info1 = 0, id = 0;
    device->script(exact_reply({0x01, 0x02, 0x00}));
    ASSERT_TRUE(remap->GetCount(&count));
    // The count is the first two bytes read big-endian; the third byte is unused.
    EXPECT_EQ(count, 0x0102);
    device->script(exact_reply({0xFE, 0x03, 0x00}));
    ASSERT_TRUE(remap->GetInfo(&info0, &info1));
    EXPECT_EQ(std::make_tuple(info0, info1), std::make_tuple(0xFE, 3));
    device->script(exact_reply({0xAB, 0xCD, 0x00}));
    ASSERT_TRUE(remap->GetActionId(0, 0, &id));
    EXPECT_EQ(id, 0xABCD);
    Entry entry;
    // Eight bytes fill the entry: big-endian word 00C4, bytes 01 and 02, big-endian word 0050,
    // then bytes 03 and 04.
    device->script(exact_reply({0x00, 0xC4, 0x01, 0x02, 0x00, 0x50, 0x03, 0x04}));
    ASSERT_TRUE(remap->GetAction(0xC4, 1, &entry));
    EXPECT_EQ(std::make_tuple(entry.word0, entry.byte2, entry.byte3, entry.word4, entry.byte6,
                              entry.byte7),
              std::make_tuple(0xC4u, std::uint8_t{1}, std::uint8_t{2}, 0x50u, std::uint8_t{3},
                              std::uint8_t{4}));
}

TEST(PersistentRemappableActionFeature, FailuresLeaveThePresets) {
    auto device = make_device();
    auto remap = device->make<Feature1C00PersistentRemappableAction>(0x1C00, kIndex);
    int count = 5, info0 = 5, info1 = 5, id = 5;
    Entry entry{1, 1, 1, 1, 1, 1};

    // Seven bytes are one short of an entry. The call fails, and every entry field is set to all
    // ones instead of keeping the presets of 1.
    device->script(exact_reply({0x00, 0xC4, 0x01, 0x02, 0x00, 0x50, 0x03}));
    set_last_error_code(ErrorCode::Success);
    EXPECT_FALSE(remap->GetAction(0xC4, 1, &entry));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(std::make_tuple(entry.word0, entry.byte2, entry.byte3, entry.word4, entry.byte6,
                              entry.byte7),
              std::make_tuple(0xFFFFFFFFu, std::uint8_t{0xFF}, std::uint8_t{0xFF}, 0xFFFFFFFFu,
                              std::uint8_t{0xFF}, std::uint8_t{0xFF}));

    // Every failed request is reported as Failure, whatever the device said.
    struct Case {
        const char* what;
        std::function<bool()> call;
    } cases[] = {
        {"GetCount", [&] { return remap->GetCount(&count); }},
        {"GetInfo", [&] { return remap->GetInfo(&info0, &info1); }},
        {"GetActionId", [&] { return remap->GetActionId(1, 2, &id); }},
        {"GetAction", [&] { return remap->GetAction(1, 2, &entry); }},
        {"SetAction", [&] { return remap->SetAction(1, 2, 3, 4, 5); }},
        {"ResetAction", [&] { return remap->ResetAction(1, 2); }},
        {"ResetAll", [&] { return remap->ResetAll(1); }},
    };
    // Each call is tried with both a device error and a transport failure, and both come back as
    // plain Failure.
    for (const auto& c : cases) {
        for (auto outcome :
             {FakeOutcome::device_error(5), FakeOutcome::failure(ErrorCode::DeviceRemoved)}) {
            SCOPED_TRACE(c.what);
            device->script(outcome);
            set_last_error_code(ErrorCode::Success);
            EXPECT_FALSE(c.call());
            EXPECT_EQ(last_error_status().code, ErrorCode::Failure);
        }
    }
    // After the failures the count reads 0 and the other outputs -1, so none keeps its preset 5.
    EXPECT_EQ(std::make_tuple(count, info0, info1, id), std::make_tuple(0, -1, -1, -1));
    EXPECT_EQ(entry.word0, 0xFFFFFFFFu);
}

} // namespace
} // namespace ffbtest::features
