// Special keys and mouse buttons: the full feature 0x1B04 with its
// asynchronous forms, and the basic features 0x1B00 and 0x1B03. Expected bytes
// are worked out by hand from the wire formats.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "core/PortixException.hpp"
#include "core/Subscriber.hpp"
#include "features/input/Feature1B00SpecialKeys.hpp"
#include "features/input/Feature1B03SpecialKeys.hpp"
#include "features/input/Feature1B04SpecialKeys.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// Every feature in this file is made at this index, and every expected request frame is built with
// it, so a frame sent at any other index fails the comparison.
constexpr std::uint8_t kIndex = 7;

// Joins the values with commas and no trailing separator, so {82, 0, 0, 0} gives "82,0,0,0" and an
// empty vector gives an empty string.
std::string join(const std::vector<unsigned>& values) {
    std::string out;
    for (auto v : values) {
        // The separator depends on whether anything has been written yet, so only the first value
        // goes in without a leading comma.
        out += (out.empty() ? "" : ",") + std::to_string(v);
    }
    return out;
}

// ---- 0x1B04 -------------------------------------------------------------

TEST(SpecialKeys1B04Feature, RequestFrames) {
    using F = Feature1B04SpecialKeys;
    // Each entry pairs a call with the replies scripted for it and the exact frames it must send.
    // Multi-byte arguments go out big-endian and cut to their field width: 0x12345 keeps its low
    // 16 bits as 0x23 0x45. SetCtrlIdReporting(0x00C3, 3, 0x0052, 0) lays out a 2-byte id, a flags
    // byte, a 2-byte value and an extra byte as 00 C3 03 00 52 00.
    expect_frames<F>(
        0x1B04, kIndex,
        {
            {"GetCount",
             [](F& f) { return f.GetCount(nullptr); },
             {{0x12}},
             {request_frame(kIndex, 0)},
             1},
            {"GetCtrlIdInfo(0x1FF) sends the low byte",
             [](F& f) {
                 // The control id travels in a single byte, so 0x1FF and 0xFF produce the same
                 // frame.
                 return f.GetCtrlIdInfo(0x1FF, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
             },
             {{}},
             {request_frame(kIndex, 1, {0xFF})},
             1},
            {"GetCtrlIdReporting(0x12345)",
             [](F& f) { return f.GetCtrlIdReporting(0x12345, nullptr, nullptr, nullptr); },
             {{}},
             {request_frame(kIndex, 2, {0x23, 0x45})}},
            {"SetCtrlIdReporting(0x00C3, 3, 0x0052, 0)",
             [](F& f) { return f.SetCtrlIdReporting(0x00C3, 0x03, 0x0052, 0x00); },
             {{}},
             {request_frame(kIndex, 3, {0x00, 0xC3, 0x03, 0x00, 0x52, 0x00})}},
            {"GetCapabilities",
             [](F& f) { return f.GetCapabilities(nullptr); },
             {{}},
             {request_frame(kIndex, 4)},
             1},
            {"ResetAllReportSettings",
             [](F& f) { return f.ResetAllReportSettings(); },
             {{}},
             {request_frame(kIndex, 5)}},
        });
}

// Each reply is exact, so decoding sees only the bytes listed, and any field past the end of a
// reply must come out as zero.
TEST(SpecialKeys1B04Feature, DecodesRepliesAndReadsMissingBytesAsZero) {
    auto device = make_device();
    // The feature is bound to the fake device under id 0x1B04 and index kIndex; every reply
    // scripted below is consumed by the next request it sends.
    auto keys = device->make<Feature1B04SpecialKeys>(0x1B04, kIndex);

    // The asynchronous continuations handed short payloads.
    device->script(exact_reply({0x12, 0x00, 0x00}));
    // The count is byte 0 of the reply: 0x12 is 18.
    EXPECT_EQ(get_in_time(keys->GetCountAsync()).count, 18);
    device->script(exact_reply({0xFE, 0x00, 0x00}));
    // The capabilities are byte 0 as well: 0xFE is 254.
    EXPECT_EQ(get_in_time(keys->GetCapabilitiesAsync()).capabilities, 254);

    // The id is read big-endian from bytes 0-1 (0x0050 = 80), word2 from bytes 2-3 (0x0038) and
    // byte4 from byte 4 (0x81). Bytes 5 to 8 are absent, so byte5 through byte8 read as zero.
    device->script(exact_reply({0x00, 0x50, 0x00, 0x38, 0x81}));
    // Here the asynchronous form returns the decoded fields as one value instead of writing
    // through pointers.
    const auto info = get_in_time(keys->GetCtrlIdInfoAsync(0));
    EXPECT_EQ(std::make_tuple(info.ctrlId, info.word2, info.byte4, info.byte5, info.byte6,
                              info.byte7, info.byte8),
              std::make_tuple(0x50u, 0x38u, std::uint8_t{0x81}, 0u, 0u, std::uint8_t{0},
                              std::uint8_t{0}));

    // With all nine bytes present, every field comes from its own byte: word2 = 0x0102 from bytes
    // 2-3, then bytes 4 to 8 give 3, 4, 5, 6 and 7.
    device->script(exact_reply({0x00, 0xC4, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}));
    unsigned id = 0, word2 = 0, b5 = 0, b6 = 0;
    std::uint8_t b4 = 0, b7 = 0, b8 = 0;
    // The synchronous form writes each decoded field through the pointer passed for it.
    ASSERT_TRUE(keys->GetCtrlIdInfo(1, &id, &word2, &b4, &b5, &b6, &b7, &b8));
    EXPECT_EQ(
        std::make_tuple(id, word2, b4, b5, b6, b7, b8),
        std::make_tuple(0xC4u, 0x0102u, std::uint8_t{3}, 4u, 5u, std::uint8_t{6}, std::uint8_t{7}));

    // Bytes 0-1 echo the id and are not compared. Flags come from byte 2 (1), the value big-endian
    // from bytes 3-4 (0x00C4) and the extra byte from byte 5 (7).
    device->script(exact_reply({0x00, 0x52, 0x01, 0x00, 0xC4, 0x07}));
    std::uint8_t flags = 0, extra = 0;
    unsigned value = 0;
    ASSERT_TRUE(keys->GetCtrlIdReporting(0x52, &flags, &value, &extra));
    EXPECT_EQ(std::make_tuple(flags, value, extra),
              std::make_tuple(std::uint8_t{1}, 0xC4u, std::uint8_t{7}));

    // Bytes 0-1 are not read; a reply cut after the flags reads zero value
    // and extra byte.
    device->script(exact_reply({0xFF, 0xFF, 0x09}));
    // value still holds 0xC4 from the call above, so a result of 0 shows that the missing bytes
    // are written as zero rather than left as they were.
    ASSERT_TRUE(keys->GetCtrlIdReporting(0x52, &flags, &value, &extra));
    EXPECT_EQ(std::make_tuple(flags, value, extra),
              std::make_tuple(std::uint8_t{9}, 0u, std::uint8_t{0}));

    // The -1 start makes a write visible; reply byte 0x0A must turn it into 10.
    int count = -1;
    device->script(exact_reply({0x0A, 0x00, 0x00}));
    ASSERT_TRUE(keys->GetCount(&count));
    EXPECT_EQ(count, 10);
}

// Every operation is run against every failure outcome. Each must return false, set the matching
// last error code and leave its output unwritten.
TEST(SpecialKeys1B04Feature, RequestFailures) {
    auto device = make_device();
    auto keys = device->make<Feature1B04SpecialKeys>(0x1B04, kIndex);
    // This is a sentinel: no failing call may write the count, which is checked after the loops.
    int count = 5;
    struct Operation {
        const char* name;
        std::function<bool()> call;
    } operations[] = {
        {"GetCount", [&] { return keys->GetCount(&count); }},
        {"GetCtrlIdInfo",
         [&] {
             return keys->GetCtrlIdInfo(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                        nullptr);
         }},
        {"GetCtrlIdReporting",
         [&] { return keys->GetCtrlIdReporting(1, nullptr, nullptr, nullptr); }},
        {"SetCtrlIdReporting", [&] { return keys->SetCtrlIdReporting(1, 1, 1, 1); }},
        {"GetCapabilities", [&] { return keys->GetCapabilities(&count); }},
        {"ResetAllReportSettings", [&] { return keys->ResetAllReportSettings(); }},
    };
    // A device error reply with code 5 must surface as Vxp20NotAllowed, while a transport failure
    // such as DeviceRemoved passes through with its own code.
    struct Failure {
        const char* what;
        FakeOutcome outcome;
        ErrorCode code;
    } failures[] = {
        {"device error", FakeOutcome::device_error(5), ErrorCode::Vxp20NotAllowed},
        {"device removed", FakeOutcome::failure(ErrorCode::DeviceRemoved),
         ErrorCode::DeviceRemoved},
    };
    for (const auto& op : operations) {
        for (const auto& failure : failures) {
            SCOPED_TRACE(std::string(op.name) + ": " + failure.what);
            device->script(failure.outcome);
            // The last error is reset before each call, so the check reads the code this call set
            // and not one left over from the previous pair.
            set_last_error_code(ErrorCode::Success);
            EXPECT_FALSE(op.call());
            EXPECT_EQ(last_error_status().code, failure.code);
        }
    }
    // Still 5 after twelve failing calls, so neither GetCount nor GetCapabilities wrote its output
    // on failure.
    EXPECT_EQ(count, 5);
    device->script(FakeOutcome::device_error(5));
    // The asynchronous form reports the same device error by throwing PortixException instead of
    // returning false.
    EXPECT_THROW(get_in_time(keys->GetCountAsync()), PortixException);
}

// When the device reports that it cannot be configured, both forms of SetCtrlIdReporting report
// success without sending a frame.
TEST(SpecialKeys1B04Feature, SettingWithoutTheConfigurationSendsNothingAndSucceeds) {
    auto device = make_device();
    auto keys = device->make<Feature1B04SpecialKeys>(0x1B04, kIndex);
    // From here on, the device's configuration step reports failure.
    device->set_configured_result(false);
    EXPECT_TRUE(keys->SetCtrlIdReporting(0xC3, 1, 2, 3));
    EXPECT_NO_THROW(get_in_time(keys->SetCtrlIdReportingAsync(0xC3, 1, 2, 3)));
    // Neither the synchronous nor the asynchronous set reached the device.
    EXPECT_TRUE(device->frames().empty());
    // The reset does not claim the configuration.
    device->script(FakeOutcome::payload({}));
    // The reset does not depend on the configuration result: it still sends function 5 with no
    // parameters and succeeds on an empty reply.
    EXPECT_TRUE(keys->ResetAllReportSettings());
    EXPECT_EQ(device->frames(), std::vector<Bytes>{request_frame(kIndex, 5)});
}

// Records every callback from the three 0x1B04 report interfaces as one text line in seen, so each
// case compares the whole sequence of calls in a single vector.
class KeyEvents : public Subscriber<IIFeature1B04SpecialKeys::KeyReport>,
                  public Subscriber<IIFeature1B04SpecialKeys::RawXYReport>,
                  public Subscriber<IIFeature1B04SpecialKeys::RawWheelReport> {
public:
    void onKeyChange(std::vector<unsigned> ids) override { seen.push_back("keys " + join(ids)); }
    // The two flags are printed next to each other with no space between them, so b1 = 1 and b0 =
    // 0 show as "10".
    void OnKeyDiverted(unsigned sw, unsigned id, bool b1, bool b0, unsigned value) override {
        seen.push_back("diverted " + std::to_string(sw) + " " + std::to_string(id) + " " +
                       std::to_string(b1) + std::to_string(b0) + " " + std::to_string(value));
    }
    void onKeyEvents(std::vector<unsigned> ids, std::vector<unsigned> events) override {
        seen.push_back("events " + join(ids) + " / " + join(events));
    }
    void onRawXY(int x, int y) override {
        seen.push_back("xy " + std::to_string(x) + " " + std::to_string(y));
    }
    // The bool prints as 0 or 1, and c prints with its sign.
    void onRawWheel(bool a, unsigned b, int c) override {
        seen.push_back("wheel " + std::to_string(a) + " " + std::to_string(b) + " " +
                       std::to_string(c));
    }
    std::vector<std::string> seen;
};

// Resizes head to length, filling with zeros. A head longer than length is cut, and a length of 7
// or 14 builds the short reports the cases use.
Bytes padded(Bytes head, std::size_t length = 16) {
    head.resize(length, 0);
    return head;
}

// Reports go through onFeatureReport, keyed by event index. Echoes go through
// onUnexpectedResponse, where index is the function and the second argument comes back as the
// first number of the diverted line.
TEST(SpecialKeys1B04Feature, ReportsAndEchoes) {
    // Each case holds a payload and the lines and executor labels it must produce; empty lists
    // mean the input must be ignored.
    struct Case {
        const char* what;
        bool echo;
        unsigned index;
        Bytes payload;
        std::vector<std::string> seen;
        std::vector<std::string> labels;
    } cases[] = {
        {"keys",
         false,
         0,
         padded({0x00, 0x52}),
         {"keys 82,0,0,0"},
         {"Feature1B04SpecialKeys::KeyReport::onKeyChange"}},
        {"four keys of exactly 8 bytes",
         false,
         0,
         {0x00, 0x50, 0x00, 0x51, 0x01, 0x00, 0xFF, 0xFF},
         {"keys 80,81,256,65535"},
         {"Feature1B04SpecialKeys::KeyReport::onKeyChange"}},
        {"raw xy",
         false,
         1,
         padded({0xFF, 0xFE, 0x00, 0x05}),
         {"xy -2 5"},
         {"Feature1B04SpecialKeys::RawXYReport::onRawXY"}},
        {"key events",
         false,
         2,
         padded({0x00, 0x52, 0x01, 0x00, 0x53, 0x00, 0x01, 0x00, 0x02, 0, 0, 0, 0xFF, 0xFF, 0x09}),
         {"events 82,83,256,0,65535 / 1,0,2,0,9"},
         {"Feature1B04SpecialKeys::KeyReport::onKeyChange"}},
        {"key events cut to 14 bytes", false, 2, padded({0x00, 0x52, 0x01}, 14), {}, {}},
        {"event 3", false, 3, padded({0x00, 0x52}), {}, {}},
        {"raw wheel 1F FF FF",
         false,
         4,
         padded({0x1F, 0xFF, 0xFF}),
         {"wheel 1 15 -1"},
         {"Feature1B04SpecialKeys::RawWheelReport::onRawWheel"}},
        {"raw wheel 02 00 78",
         false,
         4,
         padded({0x02, 0x00, 0x78}),
         {"wheel 0 2 120"},
         {"Feature1B04SpecialKeys::RawWheelReport::onRawWheel"}},
        {"raw wheel of 7 bytes", false, 4, padded({0x1F, 0xFF, 0xFF}, 7), {}, {}},
        {"keys of 7 bytes", false, 0, padded({0x00, 0x52}, 7), {}, {}},
        {"event 5", false, 5, padded({0x00, 0x52}), {}, {}},
        {"diverted echo",
         true,
         3,
         padded({0x00, 0x52, 0x02, 0x00, 0x00}),
         {"diverted 2 82 10 0"},
         {"Feature1B04SpecialKeys::KeyReport::OnKeyDiverted"}},
        {"diverted echo with a value",
         true,
         3,
         {0x00, 0xC3, 0x03, 0x01, 0x02},
         {"diverted 2 195 11 258"},
         {"Feature1B04SpecialKeys::KeyReport::OnKeyDiverted"}},
        {"echo of 4 bytes", true, 3, {0x00, 0xC3, 0x03, 0x01}, {}, {}},
        {"echo of function 2", true, 2, padded({0x00, 0x52, 0x02}), {}, {}},
    };
    // Worked decodings. Event 0 reads four big-endian ids, e.g. 0x0100 = 256, and needs at least 8
    // bytes. Event 1 reads two signed 16-bit values, with FF FE = -2. Event 2 reads five 3-byte
    // groups of id and event, so 14 bytes are too few. Event 4 takes bit 4 and the low 4 bits of
    // byte 0, then bytes 1-2 signed: 1F FF FF gives 1, 15, -1. Only a function 3 echo of at least
    // 5 bytes is decoded: bits 1 and 0 of byte 2, then the value in bytes 3-4 (0x0102 = 258).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = make_device();
        auto keys = device->make<Feature1B04SpecialKeys>(0x1B04, kIndex);
        // The label executor records the label of each callback it runs, so the labels show which
        // interface method was dispatched and how often.
        auto labels = std::make_shared<LabelExecutor>();
        KeyEvents events;
        // KeyEvents inherits three Subscriber bases, each with its own subscribe, so the call must
        // name the base or it would be ambiguous.
        events.Subscriber<IIFeature1B04SpecialKeys::KeyReport>::subscribe(keys, executor(labels));
        events.Subscriber<IIFeature1B04SpecialKeys::RawXYReport>::subscribe(keys, executor(labels));
        events.Subscriber<IIFeature1B04SpecialKeys::RawWheelReport>::subscribe(keys,
                                                                               executor(labels));
        // Each case builds a new device and feature, so no decoding state carries over from one
        // case to the next.
        if (c.echo) {
            keys->onUnexpectedResponse(c.index, 2, c.payload);
        } else {
            keys->onFeatureReport(c.index, c.payload);
        }
        EXPECT_EQ(events.seen, c.seen);
        EXPECT_EQ(labels->labels(), c.labels);
    }
}

// ---- 0x1B00 and 0x1B03 --------------------------------------------------

template <class F>
void expect_basic_requests(int feature_id) {
    // Both basic features share functions 0 and 1, so one template checks their frames, decoding
    // and failures. GetCtrlIdInfo sends only the low byte: 0x105 goes out as 0x05.
    expect_frames<F>(feature_id, kIndex,
                     {
                         {"GetCount",
                          [](F& f) { return f.GetCount(nullptr); },
                          {{0x0A}},
                          {request_frame(kIndex, 0)},
                          1},
                         {"GetCtrlIdInfo(0x105) sends the low byte",
                          [](F& f) { return f.GetCtrlIdInfo(0x105, nullptr, nullptr, nullptr); },
                          {{}},
                          {request_frame(kIndex, 1, {0x05})},
                          1},
                     });
    auto device = make_device();
    auto keys = device->template make<F>(feature_id, kIndex);
    int count = -1;
    // The count is byte 0 of the reply, as in 0x1B04: 0x0A gives 10.
    device->script(exact_reply({0x0A, 0x00, 0x00}));
    ASSERT_TRUE(keys->GetCount(&count));
    EXPECT_EQ(count, 10);

    int id = -1, word2 = -1;
    std::uint8_t byte4 = 0;
    // The basic reply reads only up to byte 4: id 0x00C4 from bytes 0-1, word2 0x0038 from bytes
    // 2-3 and byte4 0x21.
    device->script(exact_reply({0x00, 0xC4, 0x00, 0x38, 0x21}));
    ASSERT_TRUE(keys->GetCtrlIdInfo(0, &id, &word2, &byte4));
    EXPECT_EQ(std::make_tuple(id, word2, byte4), std::make_tuple(0xC4, 0x38, std::uint8_t{0x21}));

    // A 4-byte reply lacks byte 4.
    device->script(exact_reply({0x00, 0xC5, 0x00, 0x39}));
    set_last_error_code(ErrorCode::Success);
    // Unlike 0x1B04, the basic form needs every byte it decodes, so a short reply fails with
    // CommandResponseTooShort.
    EXPECT_FALSE(keys->GetCtrlIdInfo(0, &id, &word2, &byte4));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    // id keeps 0xC4 from the previous call, so a short reply writes none of the outputs.
    EXPECT_EQ(id, 0xC4);

    // Each call is paired with the function number its request frame uses, matching the frames
    // checked above.
    expect_request_failures(
        device, kIndex,
        {
            {"GetCount", 0, [&] { return keys->GetCount(&count); }},
            {"GetCtrlIdInfo", 1, [&] { return keys->GetCtrlIdInfo(0, &id, &word2, &byte4); }},
        });
    // The count set at the start is still there after the failures, so they did not write it.
    EXPECT_EQ(count, 10);
}

TEST(SpecialKeys1B00Feature, Requests) {
    expect_basic_requests<Feature1B00SpecialKeys>(0x1B00);
}

TEST(SpecialKeys1B03Feature, Requests) {
    expect_basic_requests<Feature1B03SpecialKeys>(0x1B03);
    using F = Feature1B03SpecialKeys;
    // In 0x1B03, reporting is read with function 4 and set with function 5, not with functions 2
    // and 3 as in 0x1B04. The set sends the 2-byte id and one flags byte, and accepts whatever
    // reply comes back.
    expect_frames<F>(0x1B03, kIndex,
                     {
                         {"GetCtrlIdReporting(0x12345)",
                          [](F& f) { return f.GetCtrlIdReporting(0x12345, nullptr); },
                          {{}},
                          {request_frame(kIndex, 4, {0x23, 0x45})}},
                         {"SetCtrlIdReporting(0x00C4, 3) accepts any reply",
                          [](F& f) { return f.SetCtrlIdReporting(0x00C4, 0x03); },
                          {{0xEE}},
                          {request_frame(kIndex, 5, {0x00, 0xC4, 0x03})}},
                     });
    auto device = make_device();
    auto keys = device->make<F>(0x1B03, kIndex);
    std::uint8_t flags = 0;
    // Bytes 0-1 echo the id and the flags come from byte 2: 5.
    device->script(exact_reply({0x00, 0xC4, 0x05}));
    ASSERT_TRUE(keys->GetCtrlIdReporting(0xC4, &flags));
    EXPECT_EQ(flags, 5);
    expect_request_failures(
        device, kIndex,
        {
            {"GetCtrlIdReporting", 4, [&] { return keys->GetCtrlIdReporting(0xC4, &flags); }},
            {"SetCtrlIdReporting", 5, [&] { return keys->SetCtrlIdReporting(0xC4, 1); }},
        });
    // Failed requests leave the flags read earlier unchanged.
    EXPECT_EQ(flags, 5);

    // A separate device keeps its configuration failure from affecting the requests checked above.
    auto unconfigured = make_device();
    auto refused = unconfigured->make<F>(0x1B03, kIndex);
    unconfigured->set_configured_result(false);
    // Unlike 0x1B04, this set fails when the device cannot be configured, and it still sends
    // nothing.
    EXPECT_FALSE(refused->SetCtrlIdReporting(0xC4, 1));
    EXPECT_TRUE(unconfigured->frames().empty());
}

// One recorder type serves both basic features, since both KeyReport interfaces use these
// callbacks. Each instance subscribes to only one of them.
class BasicKeyEvents : public Subscriber<IIFeature1B00SpecialKeys::KeyReport>,
                       public Subscriber<IIFeature1B03SpecialKeys::KeyReport> {
public:
    void onKeyChange(std::vector<unsigned> ids) override { seen.push_back("keys " + join(ids)); }
    void OnKeyDiverted(unsigned sw, unsigned id, bool on) override {
        seen.push_back("diverted " + std::to_string(sw) + " " + std::to_string(id) + " " +
                       std::to_string(on));
    }
    std::vector<std::string> seen;
};

// Each input is given to both features. The cases show that only 0x1B03 decodes diverted echoes,
// and both decode keys whatever the event index.
TEST(SpecialKeys1B03Feature, ReportsOfBothBasicFeaturesAndTheEcho) {
    struct Case {
        const char* what;
        bool echo;
        unsigned index;
        Bytes payload;
        std::vector<std::string> seen_1b00;
        std::vector<std::string> seen_1b03;
    } cases[] = {
        {"keys under any event index",
         false,
         3,
         padded({0x00, 0x50, 0x00, 0x51}),
         {"keys 80,81,0,0"},
         {"keys 80,81,0,0"}},
        {"keys of 7 bytes", false, 0, padded({0x00, 0x50}, 7), {}, {}},
        {"diverted echo", true, 5, padded({0x00, 0xC4, 0x01}), {}, {"diverted 3 196 1"}},
        {"diverted echo, bit 0 clear", true, 5, {0x00, 0xC4, 0xFE}, {}, {"diverted 3 196 0"}},
        {"echo of 2 bytes", true, 5, {0x00, 0xC4}, {}, {}},
        {"echo of function 4", true, 4, padded({0x00, 0xC4, 0x01}), {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = make_device();
        auto basic = device->make<Feature1B00SpecialKeys>(0x1B00, kIndex);
        // The second feature takes the next index, so the two features on one device stay
        // distinct.
        auto keys = device->make<Feature1B03SpecialKeys>(0x1B03, kIndex + 1);
        auto labels = std::make_shared<LabelExecutor>();
        BasicKeyEvents on_1b00;
        BasicKeyEvents on_1b03;
        on_1b00.Subscriber<IIFeature1B00SpecialKeys::KeyReport>::subscribe(basic, executor(labels));
        on_1b03.Subscriber<IIFeature1B03SpecialKeys::KeyReport>::subscribe(keys, executor(labels));
        if (c.echo) {
            // Both features get the same echo; a diverted line for 1B00 would show that it decodes
            // echoes as well.
            basic->onUnexpectedResponse(c.index, 3, c.payload);
            keys->onUnexpectedResponse(c.index, 3, c.payload);
        } else {
            basic->onFeatureReport(c.index, c.payload);
            keys->onFeatureReport(c.index, c.payload);
        }
        EXPECT_EQ(on_1b00.seen, c.seen_1b00);
        EXPECT_EQ(on_1b03.seen, c.seen_1b03);
        // The expected labels follow dispatch order: the 1B00 feature is fed first, so its label
        // comes first whenever both fire.
        std::vector<std::string> expected;
        if (!c.seen_1b00.empty()) {
            expected.push_back("Feature1B00SpecialKeys::KeyReport::onKeyChange");
        }
        if (!c.seen_1b03.empty()) {
            expected.push_back(c.echo ? "Feature1B03SpecialKeys::KeyReport::OnKeyDiverted"
                                      : "Feature1B03SpecialKeys::KeyReport::onKeyChange");
        }
        EXPECT_EQ(labels->labels(), expected);
    }
}

} // namespace
} // namespace ffbtest::features
