// Force pairing (0x1500), change host (0x1814) and hosts information
// (0x1815): asynchronous pairing requests, host switching and cookies, and
// host names read in 14-byte chunks into a per-host cache.

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "features/power_lighting/Feature1500ForcePairing.hpp"
#include "features/power_lighting/Feature1814ChangeHost.hpp"
#include "features/power_lighting/Feature1815HostsInfos.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// Feature index shared by every fixture and expected frame in these tests.
constexpr std::uint8_t kIndex = 0x15;

// Each test gets a fresh fake device and one feature made by it at kIndex; device must stay
// declared before feature, since the constructor's initialiser reads it and members initialise in
// declaration order.
template <class F>
struct Fixture {
    explicit Fixture(int id) : feature(device->make<F>(id, kIndex)) {}
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<F> feature;
};

// A 0x1815 name chunk reply: host, offset, then 14 name bytes.
Bytes name_chunk(std::uint8_t host, std::uint8_t offset, const std::string& text) {
    // The text is appended as given with no padding, so a chunk of fewer than 14 characters makes
    // a reply shorter than 16 bytes.
    Bytes out{host, offset};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// Host-details reply: the echoed host at index 0 and the name length at index 4, which GetHostName
// reads to decide how many chunks to fetch and under which host number.
Bytes details(std::uint8_t host, std::uint8_t name_length) {
    return {host, 0x00, 0x00, 0x00, name_length, 0x00};
}

// ---- 0x1500 ----

TEST(ForcePairingFeature, RequestsAndReplies) {
    Fixture<Feature1500ForcePairing> f(0x1500);
    // An empty payload follows the capabilities so setForcePairing also has a reply; get_in_time
    // resolves each asynchronous result.
    f.device->script_payloads({{0x07, 0x09}, {}});
    const auto caps = get_in_time(f.feature->getCapabilities());
    // Capability bytes 07 09 map to capability0 and capability1 in order.
    EXPECT_EQ(std::tie(caps.capability0, caps.capability1), std::make_tuple(7, 9));
    get_in_time(f.feature->setForcePairing({0x01, 0x02, 0x03}));
    EXPECT_EQ(f.device->frames(),
              (std::vector<Bytes>{request_frame(kIndex, 0), request_frame(kIndex, 1, {1, 2, 3})}));
    // The recorded requests show the capabilities query is marked cache_mode 1 and the pairing
    // command cache_mode 0.
    const auto requests = f.device->requests();
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].cache_mode, 1) << "capabilities are cacheable";
    EXPECT_EQ(requests[1].cache_mode, 0);

    // A device error on either request surfaces as a PortixException when the result is taken, not
    // as a false or empty result.
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_THROW(get_in_time(f.feature->getCapabilities()), PortixException);
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_THROW(get_in_time(f.feature->setForcePairing({})), PortixException);
}

TEST(ForcePairingFeature, TimeoutEvent) {
    struct Probe : EventProbe<IIFeature1500ForcePairing::Report> {
        int timeouts = 0;
        void onForcePairingTimeoutEvent() override { ++timeouts; }
    };
    Fixture<Feature1500ForcePairing> f(0x1500);
    Probe probe;
    probe.attach(f.feature);
    // A function 0 notification counts as the timeout event; the function 1 one is ignored, so the
    // count stays at one.
    f.device->inject_notification(kIndex, 0, {0x01});
    f.device->inject_notification(kIndex, 1, {0x01});
    EXPECT_EQ(probe.timeouts, 1);
    EXPECT_EQ(
        probe.labels->labels(),
        std::vector<std::string>{"IFeature1500ForcePairing::Report::onForcePairingTimeoutEvent"});
}

// ---- 0x1814 ----

TEST(ChangeHostFeature, RequestFrames) {
    // One short serves all three GetHostInfo outputs.
    short s = 4;
    short cookies[16] = {};
    // The no-wait switch scripts no reply at all, yet its frame is still expected, while the
    // waiting switch gets one empty payload.
    expect_frames<Feature1814ChangeHost>(0x1814, kIndex,
                                         {
                                             {"GetHostInfo",
                                              [&](auto& f) { return f.GetHostInfo(&s, &s, &s); },
                                              {{}},
                                              {request_frame(kIndex, 0)}},
                                             {"SwitchHost(2, wait)",
                                              [](auto& f) { return f.SwitchHost(2, true); },
                                              {{}},
                                              {request_frame(kIndex, 1, {0x02})}},
                                             {"SwitchHost(2, no wait)",
                                              [](auto& f) { return f.SwitchHost(2, false); },
                                              {},
                                              {request_frame(kIndex, 1, {0x02})}},
                                             {"GetCookies",
                                              [&](auto& f) {
                                                  // GetCookies takes s as the buffer capacity and
                                                  // writes the count back into it, so it is reset to
                                                  // 16 before each call.
                                                  s = 16;
                                                  return f.GetCookies(&s, cookies);
                                              },
                                              {{}},
                                              {request_frame(kIndex, 2)}},
                                             {"SetCookie(1, 0x2A)",
                                              [](auto& f) { return f.SetCookie(1, 0x2A); },
                                              {{}},
                                              {request_frame(kIndex, 3, {0x01, 0x2A})}},
                                         });
}

TEST(ChangeHostFeature, HostInfoAndCookies) {
    Fixture<Feature1814ChangeHost> f(0x1814);
    // 0x83 decodes as 131, so reply bytes are read unsigned into the shorts.
    f.device->script(exact_reply({0x01, 0x02, 0x83}));
    short a = 0, b = 0, c = 0;
    ASSERT_TRUE(f.feature->GetHostInfo(&a, &b, &c));
    EXPECT_EQ((std::vector<short>{a, b, c}), (std::vector<short>{1, 2, 131}));

    // Sixteen cookie bytes F0 to FF; the cases below vary the caller's capacity around that count.
    Bytes payload(16);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = static_cast<std::uint8_t>(0xF0 + i);
    }
    struct Case {
        const char* what;
        short capacity;
        bool sent, ok;
    } cases[] = {
        {"no room", 0, false, false},
        {"a negative capacity", -3, false, false},
        {"less room than the answer", 15, true, false},
        {"room for the answer", 16, true, true},
        {"more room than the answer", 40, true, true},
    };
    // Zero or negative capacity fails before sending; 15 sends the request but fails on the
    // 16-cookie reply; 16 or more succeed. A failed call leaves count and the first entry as they
    // were, and a successful one writes 16 and leaves entries past it untouched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture<Feature1814ChangeHost> g(0x1814);
        if (c.sent) {
            g.device->script(FakeOutcome::payload(payload));
        }
        std::vector<short> cookies(40, -1);
        short count = c.capacity;
        // NoMoreItems is planted so the error check shows GetCookies sets no code of its own:
        // unsent calls keep it, and sent ones show the Success left by the request.
        set_last_error_code(ErrorCode::NoMoreItems);
        EXPECT_EQ(g.feature->GetCookies(&count, cookies.data()), c.ok);
        EXPECT_EQ(g.device->frames().size(), c.sent ? 1u : 0u);
        if (c.ok) {
            EXPECT_EQ(count, 16);
            for (std::size_t i = 0; i < 16; ++i) {
                // Each byte widens without sign: F0 becomes 240, not a negative short.
                EXPECT_EQ(cookies[i], 0xF0 + static_cast<short>(i));
            }
            EXPECT_EQ(cookies[16], -1) << "nothing past the answer";
        } else {
            EXPECT_EQ(count, c.capacity);
            EXPECT_EQ(cookies[0], -1);
            // No error of its own: what the request (if any) left stands.
            EXPECT_EQ(last_error_status().code,
                      c.sent ? ErrorCode::Success : ErrorCode::NoMoreItems);
        }
    }
    short one = 1;
    // A null buffer or a null count pointer makes the call fail.
    EXPECT_FALSE(f.feature->GetCookies(&one, nullptr));
    EXPECT_FALSE(f.feature->GetCookies(nullptr, &one));
}

// A change-host feature whose requests all succeed with one payload, exactly
// as long as given: shorter than the device core's zero-filled reports, so
// reading past it shows under the sanitizers.
struct PayloadHost : Feature1814ChangeHost {
    // Built directly rather than through make and not added to the device; its requests are
    // answered by the send_matching override below.
    PayloadHost(std::weak_ptr<IDevice> device, Bytes payload)
        : Feature1814ChangeHost(0x1814, kIndex, std::move(device), Feature::kProtocolVxp20),
          payload(std::move(payload)) {}
    // Ignores the function and request and succeeds with the stored bytes exactly as long as
    // given, so each decoder sees only what the case supplies.
    bool send_matching(int, const std::vector<Byte>&, std::vector<Byte>& response, unsigned,
                       std::vector<std::uint32_t>) override {
        response = payload;
        return true;
    }
    Bytes payload;
};

// GetHostInfo needs two bytes: with two, the third value is 0 and 0x82 reads as 130, while one
// byte or none fails with CommandResponseTooShort and leaves all three outputs at -1.
TEST(ChangeHostFeature, HostInfoFromPayloadsOfThreeBytesOrFewer) {
    struct Case {
        const char* what;
        Bytes payload;
        bool ok;
        ErrorCode code;
        std::vector<short> info;
    } cases[] = {
        {"three bytes", {0x01, 0x02, 0x83}, true, ErrorCode::Success, {1, 2, 131}},
        {"two bytes: the third reads as 0", {0x01, 0x82}, true, ErrorCode::Success, {1, 130, 0}},
        {"one byte", {0x01}, false, ErrorCode::CommandResponseTooShort, {-1, -1, -1}},
        {"nothing", {}, false, ErrorCode::CommandResponseTooShort, {-1, -1, -1}},
    };
    auto device = make_device();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto host = std::make_shared<PayloadHost>(device, c.payload);
        short a = -1, b = -1, d = -1;
        // Success is planted so a failing case proves the error code was set by GetHostInfo
        // itself.
        set_last_error_code(ErrorCode::Success);
        EXPECT_EQ(host->GetHostInfo(&a, &b, &d), c.ok);
        EXPECT_EQ(last_error_status().code, c.code);
        EXPECT_EQ((std::vector<short>{a, b, d}), c.info);
    }
}

TEST(ChangeHostFeature, SwitchingWithoutWaitingFailsWithTheRequest) {
    Fixture<Feature1814ChangeHost> f(0x1814);
    // No reply is scripted, yet the no-wait switch succeeds, and the recorded request shows it
    // went through send_async.
    ASSERT_TRUE(f.feature->SwitchHost(1, false));
    ASSERT_FALSE(f.device->requests().empty());
    EXPECT_TRUE(f.device->requests()[0].via_send_async);
    // Once the device is closed the same call fails, and the error is DeviceRemoved.
    f.device->close();
    EXPECT_FALSE(f.feature->SwitchHost(1, false));
    EXPECT_EQ(last_error_status().code, ErrorCode::DeviceRemoved);
}

TEST(ChangeHostFeature, CookieEventsFollowSuccessfulSets) {
    struct Probe : EventProbe<IIFeature1814ChangeHost::CookieChange> {
        std::vector<std::tuple<IDevice*, short, short>> calls;
        void onCookieChange(std::shared_ptr<IDevice> device, short host, short cookie) override {
            calls.emplace_back(device.get(), host, cookie);
        }
    };
    Fixture<Feature1814ChangeHost> f(0x1814);
    Probe probe;
    probe.attach(f.feature);
    // Only the first SetCookie has a reply; the second meets a device error, and the probe shows
    // an event only for the successful set, carrying the device pointer, host and cookie.
    f.device->script_payloads({{}});
    ASSERT_TRUE(f.feature->SetCookie(2, 0x2A));
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_FALSE(f.feature->SetCookie(3, 0x2B));
    EXPECT_EQ(probe.calls,
              (std::vector<std::tuple<IDevice*, short, short>>{{f.device.get(), 2, 0x2A}}));
    EXPECT_EQ(probe.labels->labels(),
              std::vector<std::string>{"Feature1814ChangeHost::CookieChange::onCookieChange"});
}

TEST(ChangeHostFeature, RequestFailuresPassThrough) {
    Fixture<Feature1814ChangeHost> f(0x1814);
    short count = 16;
    short cookies[16] = {};
    // GetHostInfo appears with all outputs null, and its request failure is checked like the
    // others.
    expect_request_failures(
        f.device, kIndex,
        {
            {"GetHostInfo", 0, [&] { return f.feature->GetHostInfo(nullptr, nullptr, nullptr); }},
            {"SwitchHost", 1, [&] { return f.feature->SwitchHost(1, true); }},
            {"GetCookies", 2, [&] { return f.feature->GetCookies(&count, cookies); }},
            {"SetCookie", 3, [&] { return f.feature->SetCookie(1, 1); }},
        });
}

// ---- 0x1815 ----

TEST(HostsInfosFeature, RequestFrames) {
    int i = 0;
    short s = 0;
    std::vector<Byte> data;
    std::string name;
    Bytes twenty(20);
    for (std::size_t k = 0; k < twenty.size(); ++k) {
        twenty[k] = static_cast<std::uint8_t>('a' + k);
    }
    // Twenty name bytes start at 'a', but only the first 14 fit the request, so the expected
    // payload is host 01, offset 0E and the first 14 letters.
    Bytes first14{0x01, 0x0E};
    first14.insert(first14.end(), twenty.begin(), twenty.begin() + 14);
    // SetHostAttributes sends 0x1234 as 12 34 and 0x1ABCD as AB CD, two bytes each, high byte
    // first with the top cut off; GetHostName for a 20-character name reads the details, then
    // chunks at offsets 0 and 14, since each chunk carries 14 name bytes.
    expect_frames<Feature1815HostsInfos>(
        0x1815, kIndex,
        {
            {"GetInfo",
             [&](auto& f) { return f.GetInfo(&i, &s, &s); },
             {{}},
             {request_frame(kIndex, 0)}},
            {"GetHostDetails(2)",
             [&](auto& f) { return f.GetHostDetails(2, &s, &s, &s, &s, &s, &s); },
             {{}},
             {request_frame(kIndex, 1, {0x02})}},
            {"GetHostRecord(1, 2)",
             [&](auto& f) { return f.GetHostRecord(1, 2, &data); },
             {{}},
             {request_frame(kIndex, 2, {0x01, 0x02})}},
            {"GetHostNameChunk(1, 14)",
             [&](auto& f) { return f.GetHostNameChunk(1, 14, &data); },
             {{}},
             {request_frame(kIndex, 3, {0x01, 0x0E})}},
            {"SetHostNameChunk(1, 14, 20 bytes): the first 14",
             [&](auto& f) { return f.SetHostNameChunk(1, 14, twenty); },
             {{}},
             {request_frame(kIndex, 4, first14)}},
            {"SetHostNameChunk(1, 0, abc): zero-filled to 16",
             [](auto& f) {
                 // A shorter chunk is zero-filled to a 16-byte payload: host, offset, three
                 // letters and eleven zeros.
                 return f.SetHostNameChunk(1, 0, {'a', 'b', 'c'});
             },
             {{}},
             {request_frame(kIndex, 4,
                            {0x01, 0x00, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})}},
            {"HostCommand5(1, 2)",
             [](auto& f) { return f.HostCommand5(1, 2); },
             {{}},
             {request_frame(kIndex, 5, {0x01, 0x02})}},
            {"HostCommand6(1)",
             [](auto& f) { return f.HostCommand6(1); },
             {{}},
             {request_frame(kIndex, 6, {0x01})}},
            {"GetHostAttributes(1)",
             [&](auto& f) { return f.GetHostAttributes(1, &s, &s, &i, &i, &i); },
             {{}},
             {request_frame(kIndex, 7, {0x01})}},
            {"SetHostAttributes(1, 2, 3, 0x1234, 0x1ABCD)",
             [](auto& f) { return f.SetHostAttributes(1, 2, 3, 0x1234, 0x1ABCD); },
             {{}},
             {request_frame(kIndex, 8, {0x01, 0x02, 0x03, 0x12, 0x34, 0xAB, 0xCD})}},
            {"GetHostName(1) of 20 characters: chunks at 0 and 14",
             [&](auto& f) { return f.GetHostName(1, &name, true); },
             {details(1, 20), name_chunk(1, 0, "Living room PC"), name_chunk(1, 14, " upst")},
             {request_frame(kIndex, 1, {0x01}), request_frame(kIndex, 3, {0x01, 0x00}),
              request_frame(kIndex, 3, {0x01, 0x0E})}},
        });
}

TEST(HostsInfosFeature, DecodesReplies) {
    Fixture<Feature1815HostsInfos> f(0x1815);
    // Three replies in call order: GetInfo, GetHostDetails, then GetHostAttributes.
    f.device->script_payloads({{0xFF, 0xFE, 0x03, 0x84},
                               {0x02, 0x11, 0x22, 0x33, 0x14, 0x55},
                               {0x01, 0x02, 0x83, 0x12, 0x34, 0xAB, 0xCD}});
    int v0 = 0;
    short v1 = 0, v2 = 0;
    ASSERT_TRUE(f.feature->GetInfo(&v0, &v1, &v2));
    // FF FE forms one signed big-endian 16-bit value, -2, while the single bytes 03 and 84 read
    // unsigned, 84 as 132.
    EXPECT_EQ(std::tie(v0, v1, v2), std::make_tuple(-2, short{3}, short{0x84}));
    short d[6] = {};
    ASSERT_TRUE(f.feature->GetHostDetails(2, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5]));
    // The six detail bytes land one per output; the 0x14 at index 4 is the name length, 20.
    EXPECT_EQ(std::vector<short>(d, d + 6), (std::vector<short>{2, 0x11, 0x22, 0x33, 20, 0x55}));
    short echo = 0, a1 = 0;
    int a2 = 0, a3 = 0, a4 = 0;
    ASSERT_TRUE(f.feature->GetHostAttributes(1, &echo, &a1, &a2, &a3, &a4));
    // After the echoed host 01, a1 is 02, a2 is the byte 0x83 read unsigned, and a3 and a4 are the
    // big-endian pairs 12 34 and AB CD.
    EXPECT_EQ(std::tie(echo, a1, a2, a3, a4),
              std::make_tuple(short{1}, short{2}, 0x83, 0x1234, 0xABCD));

    // Fifteen bytes are too short for GetHostRecord, which fails with CommandResponseTooShort and
    // leaves record as it was.
    f.device->script(exact_reply(Bytes(15, 0x01)));
    std::vector<Byte> record{9};
    EXPECT_FALSE(f.feature->GetHostRecord(1, 0, &record));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(record, Bytes{9});
    // Six bytes are one short of the seven GetHostAttributes decodes, so it fails the same way.
    f.device->script(exact_reply({0x01, 0x02, 0x03, 0x04, 0x05, 0x06}));
    EXPECT_FALSE(f.feature->GetHostAttributes(1, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);

    // The chunk reply's first two bytes echo host and offset, and the chunk keeps only what
    // follows.
    f.device->script(exact_reply({0x01, 0x00, 'x'}));
    ASSERT_TRUE(f.feature->GetHostNameChunk(1, 0, &record));
    EXPECT_EQ(record, Bytes{'x'}) << "from byte 2 on";
}

TEST(HostsInfosFeature, ReadsAndKeepsHostNames) {
    Fixture<Feature1815HostsInfos> f(0x1815);
    // Twenty announced characters come in two chunks, 14 then 10, and the name is cut to 20: the
    // first chunk plus the first six characters of the second.
    f.device->script_payloads(
        {details(1, 20), name_chunk(1, 0, "Living room PC"), name_chunk(1, 14, " upstairs!")});
    std::string name;
    ASSERT_TRUE(f.feature->GetHostName(1, &name, true));
    EXPECT_EQ(name, "Living room PC upsta") << "cut to the announced length";
    // A second read with the cache on sends nothing, and the frame count stays at three.
    ASSERT_TRUE(f.feature->GetHostName(1, &name, true));
    EXPECT_EQ(f.device->frames().size(), 3u) << "from the cache";

    f.device->script_payloads({details(1, 3), name_chunk(1, 0, "Den")});
    // With the cache off the name is read again: details plus one chunk for three characters, two
    // more frames.
    ASSERT_TRUE(f.feature->GetHostName(1, &name, false));
    EXPECT_EQ(name, "Den");
    EXPECT_EQ(f.device->frames().size(), 5u);

    f.device->script_payloads({details(4, 0)});
    // A zero length needs no chunk, so one details frame; the empty name is still cached, and a
    // later cached read accepts a null output.
    ASSERT_TRUE(f.feature->GetHostName(4, &name, true));
    EXPECT_EQ(name, "");
    ASSERT_TRUE(f.feature->GetHostName(4, nullptr, true));
    EXPECT_EQ(f.device->frames().size(), 6u) << "an empty name is kept too";

    // The echoed host number addresses the chunks.
    f.device->script_payloads({details(7, 2), name_chunk(7, 0, "ok")});
    // Host 5 is asked for but the details echo 7, and the chunk request goes out for host 7.
    ASSERT_TRUE(f.feature->GetHostName(5, &name, true));
    ASSERT_FALSE(f.device->frames().empty());
    EXPECT_EQ(f.device->frames().back(), request_frame(kIndex, 3, {0x07, 0x00}));
}

TEST(HostsInfosFeature, HostNumbersOutsideTheCacheSendNothing) {
    Fixture<Feature1815HostsInfos> f(0x1815);
    // 20, -1 and 0x7FFF fall outside the hosts the cache holds, so each call fails at once,
    // sending nothing and leaving name and the last error as they were.
    for (const short host : {short{20}, short{-1}, short{0x7FFF}}) {
        set_last_error_code(ErrorCode::NoMoreItems);
        std::string name = "kept";
        EXPECT_FALSE(f.feature->GetHostName(host, &name, true));
        EXPECT_EQ(name, "kept");
        EXPECT_EQ(last_error_status().code, ErrorCode::NoMoreItems);
    }
    EXPECT_TRUE(f.device->frames().empty());
}

// A device whose name chunks come back empty.
class EmptyChunks : public Feature1815HostsInfos {
public:
    using Feature1815HostsInfos::Feature1815HostsInfos;
    // While set, name chunks come back empty but successful; once cleared, the base class's own
    // chunk read runs.
    bool empty = true;
    // GetHostName reaching this override shows it fetches chunks through the virtual
    // GetHostNameChunk.
    bool GetHostNameChunk(short host, short offset, std::vector<Byte>* chunk) override {
        if (empty) {
            chunk->clear();
            return true;
        }
        return Feature1815HostsInfos::GetHostNameChunk(host, offset, chunk);
    }
};

TEST(HostsInfosFeature, AnEmptyChunkLeavesTheEntryToBeReadAgain) {
    auto device = make_device();
    auto feature = std::make_shared<EmptyChunks>(0x1815, kIndex, device, 3);
    // The feature is built directly rather than through make, so it is added to the device here.
    device->add_feature(feature);
    device->script_payloads({details(1, 20)});
    std::string name = "kept";
    // An empty chunk for a 20-character name fails with NameTruncated and leaves name untouched.
    EXPECT_FALSE(feature->GetHostName(1, &name, true));
    EXPECT_EQ(last_error_status().code, ErrorCode::NameTruncated);
    EXPECT_EQ(name, "kept");

    feature->empty = false;
    // Requests are cleared so frames() shows only the second read, which starts again from offset
    // 0: nothing of the failed read was kept.
    device->clear_requests();
    device->script_payloads({details(1, 3), name_chunk(1, 0, "Den")});
    ASSERT_TRUE(feature->GetHostName(1, &name, true));
    EXPECT_EQ(name, "Den");
    EXPECT_EQ(device->frames(), (std::vector<Bytes>{request_frame(kIndex, 1, {0x01}),
                                                    request_frame(kIndex, 3, {0x01, 0x00})}))
        << "again from offset 0";
}

TEST(HostsInfosFeature, EmptyNameChunksAreNotSent) {
    Fixture<Feature1815HostsInfos> f(0x1815);
    // An empty chunk is rejected with Vxp20InvalidArgument before any request is sent.
    EXPECT_FALSE(f.feature->SetHostNameChunk(1, 0, {}));
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20InvalidArgument);
    EXPECT_TRUE(f.device->frames().empty());
}

TEST(HostsInfosFeature, RequestFailuresPassThrough) {
    Fixture<Feature1815HostsInfos> f(0x1815);
    std::string name;
    std::vector<Byte> data;
    // Rows with a fourth field script those replies first; the second GetHostName row lets the
    // details and the first chunk succeed, so the failure hits the chunk at offset 14, still
    // function 3.
    expect_request_failures(
        f.device, kIndex,
        {
            {"GetInfo", 0, [&] { return f.feature->GetInfo(nullptr, nullptr, nullptr); }},
            {"GetHostDetails", 1,
             [&] {
                 return f.feature->GetHostDetails(1, nullptr, nullptr, nullptr, nullptr, nullptr,
                                                  nullptr);
             }},
            {"GetHostRecord", 2, [&] { return f.feature->GetHostRecord(1, 0, &data); }},
            {"GetHostName, details", 1, [&] { return f.feature->GetHostName(1, &name, false); }},
            {"GetHostName, second chunk",
             3,
             [&] { return f.feature->GetHostName(1, &name, false); },
             {details(1, 20), name_chunk(1, 0, "Living room PC")}},
            {"GetHostNameChunk", 3, [&] { return f.feature->GetHostNameChunk(1, 0, &data); }},
            {"SetHostNameChunk", 4, [&] { return f.feature->SetHostNameChunk(1, 0, {'a'}); }},
            {"HostCommand5", 5, [&] { return f.feature->HostCommand5(1, 0); }},
            {"HostCommand6", 6, [&] { return f.feature->HostCommand6(1); }},
            {"GetHostAttributes", 7,
             [&] {
                 return f.feature->GetHostAttributes(1, nullptr, nullptr, nullptr, nullptr,
                                                     nullptr);
             }},
            {"SetHostAttributes", 8, [&] { return f.feature->SetHostAttributes(1, 0, 0, 0, 0); }},
        });
}

} // namespace
} // namespace ffbtest::features
