// The discovery features: root 0x0000, feature set 0x0001, VLP root 0x0102 and
// VLP feature set 0x0103 - their requests and the decoding of their replies.

#include <gtest/gtest.h>

#include <memory>

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "features/discovery/Feature0000Root.hpp"
#include "features/discovery/Feature0001FeatureSet.hpp"
#include "features/discovery/Feature0102Root.hpp"
#include "features/discovery/Feature0103FeatureSet.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCast.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/FeatureTestDevice.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// A device whose replies echo the request header followed by the next of
// `payloads`; once they are used up, requests fail with NoResponse.
std::shared_ptr<FakeDevice> answering(const std::vector<Bytes>& payloads) {
    // Because the payloads are not padded, each decoder sees exactly the bytes given, which the
    // short-payload cases below depend on.
    auto device = make_device();
    device->script_payloads(payloads, /*padded=*/false);
    return device;
}

// Builds the feature through the Feature::create factory for the given id, index and kind, then
// downcasts it. If the factory returns a different type, the expectation fails and null is
// returned.
template <class T>
std::shared_ptr<T> make(const std::shared_ptr<FakeDevice>& device, int id, int index, int kind) {
    auto typed = std::dynamic_pointer_cast<T>(Feature::create(id, index, device, kind));
    EXPECT_NE(typed, nullptr);
    return typed;
}

// ---- Root 0x0000 -----------------------------------------------------------

TEST(RootFeature, GetFeatureAsksByIdAndDecodesIndexTypeAndVersion) {
    // The request frame is 0x10, 0xFF, index 0, function 0x01 and the big-endian feature id. In
    // the reply, byte 0 is the index, byte 2 is the version, and byte 1 holds type bits 7 to 5,
    // with bit 4 kept only for kind 4. Missing bytes decode as zero, so 0xF0 gives all four bits
    // under kind 4 and drops bit 4 under kind 3.
    struct Case {
        const char* what;
        int kind;
        Bytes payload;
        IFeature0000Root::GetFeatureResponse expected;
    } cases[] = {
        {"kind 3 drops bit 4", 3, {0x07, 0xF0, 0x02}, {7, true, true, true, false, 2}},
        {"kind 4 keeps bit 4", 4, {0x07, 0xF0, 0x02}, {7, true, true, true, true, 2}},
        {"bit by bit", 4, {0x01, 0x50, 0x00}, {1, false, true, false, true, 0}},
        {"absent feature: index 0 and no error",
         3,
         {0x00, 0x20, 0x01},
         {0, false, false, true, false, 1}},
        {"empty payload", 3, {}, {0, false, false, false, false, 0}},
        {"one byte", 3, {0x09}, {9, false, false, false, false, 0}},
        {"two bytes", 4, {0x09, 0x80}, {9, true, false, false, false, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = answering({c.payload});
        auto root = make<Feature0000Root>(device, 0x0000, 0, c.kind);
        // The second argument becomes the request's cache_mode; compare the synchronous call below
        // that passes 0.
        const auto r = get_in_time(root->GetFeature(0x8123, 1));
        EXPECT_EQ(r.featureIndex, c.expected.featureIndex);
        EXPECT_EQ(r.typeBit7, c.expected.typeBit7);
        EXPECT_EQ(r.typeBit6, c.expected.typeBit6);
        EXPECT_EQ(r.typeBit5, c.expected.typeBit5);
        EXPECT_EQ(r.typeBit4, c.expected.typeBit4);
        EXPECT_EQ(r.version, c.expected.version);
        ASSERT_EQ(device->requests().size(), 1u);
        // The id 0x8123 appears big-endian after the function byte. This request uses options 2
        // and no reply match positions.
        EXPECT_EQ(device->requests()[0].frame, (Bytes{0x10, 0xFF, 0x00, 0x01, 0x81, 0x23}));
        EXPECT_EQ(device->requests()[0].cache_mode, 1);
        EXPECT_EQ(device->requests()[0].options, 2u);
        EXPECT_TRUE(device->requests()[0].match_positions.empty());
    }
}

// Null output pointers are accepted and the request is still sent; the trailing argument again
// becomes the cache mode.
TEST(RootFeature, SynchronousGetFeatureFillsWhatIsAskedFor) {
    auto device = answering({{0x07, 0xF0, 0x02}, {0x07, 0xF0, 0x02}});
    auto root = make<Feature0000Root>(device, 0x0000, 0, 4);
    EXPECT_TRUE(root->GetFeature(0x1F20, nullptr, nullptr, nullptr, nullptr, nullptr, 0));
    EXPECT_EQ(device->requests().size(), 1u);
    EXPECT_EQ(device->requests()[0].cache_mode, 0);

    int index = -1, version = -1;
    bool b7 = false, b6 = false, b5 = false, b4 = false;
    EXPECT_TRUE(root->GetFeature(0x1F20, &index, &b7, &b6, &b5, &version, 1, &b4));
    EXPECT_EQ(index, 7);
    EXPECT_EQ(version, 2);
    EXPECT_TRUE(b7 && b6 && b5 && b4);

    // The third argument of the scripted failure reappears as the sys field of the last error
    // status.
    device->script(FakeOutcome::failure(ErrorCode::Vxp20InvalidFeatureIndex, nullptr, 6));
    EXPECT_FALSE(root->GetFeature(0x1F20, &index, &b7, &b6, &b5, &version, 1, &b4));
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20InvalidFeatureIndex);
    EXPECT_EQ(last_error_status().sys, 6u);
}

// TargetSw sends function 0x11 with three zero bytes as a cacheable request. Byte 0 of the reply
// is byte0, and a missing byte 1 decodes as 0: {0x12} gives 0x12 and 0, while {0x34, 0x56} gives
// 0x34 and 0x56.
TEST(RootFeature, TargetSwProbesWithACacheableRequest) {
    auto device = answering({{0x12}, {0x34, 0x56}});
    auto root = make<Feature0000Root>(device, 0x0000, 0, 3);
    const auto r = get_in_time(root->TargetSw());
    EXPECT_EQ(r.byte0, 0x12u);
    EXPECT_EQ(r.byte1, 0u);
    ASSERT_GE(device->requests().size(), 1u);
    EXPECT_EQ(device->requests()[0].frame, (Bytes{0x10, 0xFF, 0x00, 0x11, 0x00, 0x00, 0x00}));
    EXPECT_EQ(device->requests()[0].cache_mode, 1);
    EXPECT_EQ(device->requests()[0].options, 0u);

    std::uint8_t byte0 = 0;
    std::uint32_t byte1 = 0;
    EXPECT_TRUE(root->TargetSw(&byte0, &byte1));
    EXPECT_EQ(byte0, 0x34);
    EXPECT_EQ(byte1, 0x56u);

    // A VXP 1.0 device answers with its error reply: the probe's signal.
    device->script(FakeOutcome::failure(ErrorCode::Vxp10InvalidSubid, nullptr, 1));
    EXPECT_THROW(get_in_time(root->TargetSw()), PortixExceptionVxp10InvalidSubid);
    device->script(FakeOutcome::failure(ErrorCode::Vxp10InvalidSubid, nullptr, 1));
    EXPECT_FALSE(root->TargetSw(&byte0, &byte1));
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp10InvalidSubid);

    // Without shared ownership TargetSw refuses before sending anything.
    Feature0000Root loose(0x0000, 0, device, 3);
    const auto sent = device->requests().size();
    EXPECT_THROW(loose.TargetSw(), std::bad_weak_ptr);
    EXPECT_EQ(device->requests().size(), sent);
}

// For kind 4, the asynchronous ping puts the value in the first parameter byte with no match
// positions. For kind 3, it goes in the third byte and the reply is matched at position 2. The
// synchronous ping uses the kind-3 layout for both kinds. Every ping uses cache mode 0 and options
// 0.
TEST(RootFeature, PingPlacesTheValueByKind) {
    for (int kind : {3, 4}) {
        SCOPED_TRACE(kind);
        auto device = answering({{0x00, 0x00, 0x5A}, {0x00, 0x00, 0x5A}});
        auto root = make<Feature0000Root>(device, 0x0000, 0, kind);
        EXPECT_NO_THROW(get_in_time(root->PingAsync(0x5A)));
        EXPECT_TRUE(root->Ping(0x5A));
        const auto requests = device->requests();
        ASSERT_EQ(requests.size(), 2u);
        const auto& async_ping = requests[0];
        const auto& sync_ping = requests[1];
        if (kind == 4) {
            EXPECT_EQ(async_ping.frame, (Bytes{0x10, 0xFF, 0x00, 0x11, 0x5A, 0x00, 0x00}));
            EXPECT_TRUE(async_ping.match_positions.empty());
        } else {
            EXPECT_EQ(async_ping.frame, (Bytes{0x10, 0xFF, 0x00, 0x11, 0x00, 0x00, 0x5A}));
            EXPECT_EQ(async_ping.match_positions, (std::vector<std::uint32_t>{2}));
        }
        EXPECT_EQ(sync_ping.frame, (Bytes{0x10, 0xFF, 0x00, 0x11, 0x00, 0x00, 0x5A}));
        EXPECT_EQ(sync_ping.match_positions, (std::vector<std::uint32_t>{2}));
        for (const auto& r : requests) {
            EXPECT_EQ(r.cache_mode, 0);
            EXPECT_EQ(r.options, 0u);
        }
    }
}

// The synchronous ping compares the third payload byte with the value sent. A different byte gives
// UnexpectedResponse, and fewer than three bytes give CommandResponseTooShort.
TEST(RootFeature, SynchronousPingChecksTheEcho) {
    struct Case {
        const char* what;
        Bytes payload;
        bool ok;
        ErrorCode error;
    } cases[] = {
        {"echo", {0x00, 0x00, 0x5A}, true, ErrorCode::Success},
        {"wrong echo", {0x00, 0x00, 0x5B}, false, ErrorCode::UnexpectedResponse},
        {"two payload bytes", {0x00, 0x00}, false, ErrorCode::CommandResponseTooShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = make_device();
        // Header plus payload is scripted as a whole frame, so the payload length reaches the
        // decoder exactly.
        Bytes reply{0x10, 0xFF, 0x00, 0x11};
        reply.insert(reply.end(), c.payload.begin(), c.payload.end());
        device->script(FakeOutcome::frame(reply));
        auto root = make<Feature0000Root>(device, 0x0000, 0, 3);
        // Clears any earlier error so the echo case can show that Ping sets none.
        set_last_error_code(ErrorCode::Success);
        EXPECT_EQ(root->Ping(0x5A), c.ok);
        EXPECT_EQ(last_error_status().code, c.error);
    }
}

// PingRaw(0) is sent with cache mode 1 and any other value with cache mode 0. The asynchronous
// PingRaw returns the three raw payload bytes and carries its own reply check instead of match
// positions. Per the cases below, that check accepts 0x25 against 0x15, rejects 0x16, and rejects
// a two-byte payload.
TEST(RootFeature, PingRawCachesOnlyTheZeroPingAndSupersedesQueuedPings) {
    auto device = answering({{0x01, 0x02, 0x03}, {0x04, 0x05, 0x06}, {0x07, 0x08, 0x09}});
    auto root = make<Feature0000Root>(device, 0x0000, 0, 3);
    std::uint8_t a = 0, b = 0, c = 0;
    EXPECT_TRUE(root->PingRaw(0, &a, &b, &c));
    EXPECT_EQ((Bytes{a, b, c}), (Bytes{0x01, 0x02, 0x03}));
    EXPECT_TRUE(root->PingRaw(0x33, nullptr, nullptr, nullptr));
    ASSERT_GE(device->requests().size(), 2u);
    EXPECT_EQ(device->requests()[0].cache_mode, 1);
    EXPECT_EQ(device->requests()[1].cache_mode, 0);
    EXPECT_EQ(device->requests()[1].frame, (Bytes{0x10, 0xFF, 0x00, 0x11, 0x00, 0x00, 0x33}));

    EXPECT_EQ(get_in_time(root->PingRaw(0x15)), (Bytes{0x07, 0x08, 0x09}));
    const auto raw = device->requests().at(2);
    EXPECT_EQ(raw.cache_mode, 0);
    EXPECT_TRUE(raw.match_positions.empty());
    ASSERT_TRUE(raw.has_check);
    EXPECT_TRUE(raw.check({0x00, 0x00, 0x15}, {0x00, 0x00, 0x25}));
    EXPECT_FALSE(raw.check({0x00, 0x00, 0x15}, {0x00, 0x00, 0x16}));
    EXPECT_FALSE(raw.check({0x00, 0x00}, {0x00, 0x00, 0x15}));

    // The first scripted frame has only two payload bytes, which is what the next PingRaw
    // receives; hence CommandResponseTooShort.
    device->script(FakeOutcome::frame({0x10, 0xFF, 0x00, 0x11, 0x01, 0x02}));
    device->script(FakeOutcome::frame({0x10, 0xFF, 0x00, 0x11, 0x01, 0x02, 0x03}));
    EXPECT_FALSE(root->PingRaw(0, &a, &b, &c));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
}

// ---- Feature set 0x0001 -----------------------------------------------------

TEST(FeatureSet, GetCountSubtractsTheArbalestFeatureSet) {
    // Kind 4 reports one less than the payload count (12 gives 11), kind 3 reports it unchanged,
    // and a zero or missing count gives 0 for both kinds without going below zero.
    struct Case {
        int kind;
        Bytes payload;
        std::uint32_t count;
    } cases[] = {{3, {0x0C}, 12}, {4, {0x0C}, 11}, {3, {0x00}, 0},
                 {4, {0x00}, 0},  {3, {}, 0},      {4, {}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Two payloads, one for the asynchronous call and one for the synchronous call.
        auto device = answering({c.payload, c.payload});
        auto set = make<Feature0001FeatureSet>(device, 0x0001, 1, c.kind);
        EXPECT_EQ(get_in_time(set->GetCount()).count, c.count);
        std::uint32_t count = 99;
        EXPECT_TRUE(set->GetCount(&count));
        EXPECT_EQ(count, c.count);
        ASSERT_GE(device->requests().size(), 1u);
        // Index 0x01 and function 0x01, with no parameters, sent as a cacheable request.
        EXPECT_EQ(device->requests()[0].frame, (Bytes{0x10, 0xFF, 0x01, 0x01}));
        EXPECT_EQ(device->requests()[0].cache_mode, 1);
        EXPECT_EQ(device->requests()[0].options, 0u);
    }
}

// For kind 3, a reply is one entry: big-endian id, type byte (0x60 sets bits 6 and 5), then
// version. Bytes after the fourth are ignored. Every call goes to the device (three requests
// here), and {0x12} decodes as id 0x1200 with all other fields zero.
TEST(FeatureSet, GetFeatureIdOfVxp20ReadsOneEntry) {
    auto device =
        answering({{0x81, 0x23, 0x60, 0x02}, {0x81, 0x23, 0x60, 0x02, 0x99, 0x98}, {0x12}});
    auto set = make<Feature0001FeatureSet>(device, 0x0001, 1, 3);
    for (int i = 0; i < 2; ++i) {
        const auto r = get_in_time(set->GetFeatureId(5));
        EXPECT_EQ(r.featureId, 0x8123u);
        EXPECT_FALSE(r.typeBit7);
        EXPECT_TRUE(r.typeBit6);
        EXPECT_TRUE(r.typeBit5);
        EXPECT_FALSE(r.typeBit4);
        EXPECT_EQ(r.version, 2u);
    }
    const auto short_reply = get_in_time(set->GetFeatureId(6));
    EXPECT_EQ(short_reply.featureId, 0x1200u);
    EXPECT_EQ(short_reply.version, 0u);
    ASSERT_EQ(device->requests().size(), 3u);
    EXPECT_EQ(device->requests()[0].frame, (Bytes{0x10, 0xFF, 0x01, 0x11, 0x05}));
    EXPECT_EQ(device->requests()[0].cache_mode, 1);
    EXPECT_EQ(device->requests()[0].options, 2u);
}

// For kind 4, byte 0 is a count N, followed by four-byte entries: id high, id low, type, version.
// The first entry answers the requested index, and the entries after it are cached for the
// following indexes (4 and 5 here), which are then served without a request. Type 0x10 sets only
// bit 4.
TEST(FeatureSet, ArbalestRepliesFillTheIdCache) {
    auto device =
        answering({{0x03, 0x01, 0x00, 0x00, 0x01, 0x01, 0x01, 0x00, 0x02, 0x01, 0x03, 0x10, 0x00},
                   {0x01, 0x01, 0x00, 0x00, 0x01}});
    auto set = make<Feature0001FeatureSet>(device, 0x0001, 1, 4);
    const auto first = get_in_time(set->GetFeatureId(3));
    EXPECT_EQ(first.featureId, 0x0100u);
    EXPECT_EQ(first.version, 1u);
    EXPECT_EQ(device->requests().size(), 1u);

    const auto fourth = get_in_time(set->GetFeatureId(4));
    EXPECT_EQ(fourth.featureId, 0x0101u);
    EXPECT_EQ(fourth.version, 2u);
    int id = 0, version = -1;
    bool b5 = true, b6 = true, b7 = true, b4 = false;
    // This synchronous form takes its flag outputs in the order bit 5, bit 6, bit 7, then version,
    // then bit 4.
    EXPECT_TRUE(set->GetFeatureId(5, &id, &b5, &b6, &b7, &version, &b4));
    EXPECT_EQ(id, 0x0103);
    EXPECT_EQ(version, 0);
    EXPECT_TRUE(b4);
    EXPECT_FALSE(b5 || b6 || b7);
    EXPECT_EQ(device->requests().size(), 1u);

    // The requested index itself is never cached.
    EXPECT_EQ(get_in_time(set->GetFeatureId(3)).featureId, 0x0100u);
    EXPECT_EQ(device->requests().size(), 2u);
}

// Only whole entries after the first are cached, and at most N − 1 of them. With N = 1 even a
// second entry present is not cached. With N = 5 only one more entry is whole (index 11). A
// payload holding only the count, or nothing, decodes to id 0.
TEST(FeatureSet, ArbalestRepliesCacheOnlyTheWholeEntriesTheyCarry) {
    struct Case {
        const char* what;
        Bytes payload;
        std::uint32_t first_id;
        std::vector<int> cached; // indexes answered without a request afterwards
    } cases[] = {
        {"N = 0 still yields the first entry", {0x00, 0x01, 0x00, 0x00, 0x01}, 0x0100, {}},
        {"N = 1 caches nothing",
         {0x01, 0x01, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x01},
         0x0100,
         {}},
        {"N = 5 with two whole entries and a partial one",
         {0x05, 0x01, 0x00, 0x00, 0x01, 0x02, 0x00, 0x00, 0x03, 0x04, 0x00},
         0x0100,
         {11}},
        {"N = 4 with only the count", {0x04}, 0x0000, {}},
        {"empty payload", {}, 0x0000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = answering({c.payload});
        auto set = make<Feature0001FeatureSet>(device, 0x0001, 1, 4);
        EXPECT_EQ(get_in_time(set->GetFeatureId(10)).featureId, c.first_id);
        for (int index : c.cached) {
            EXPECT_EQ(get_in_time(set->GetFeatureId(index)).featureId, 0x0200u);
        }
        EXPECT_EQ(device->requests().size(), 1u);
        // Everything else goes to the device again.
        device->script(FakeOutcome::failure(ErrorCode::NoResponse));
        EXPECT_THROW(get_in_time(set->GetFeatureId(10 + static_cast<int>(c.cached.size()) + 1)),
                     PortixExceptionNoResponse);
        EXPECT_EQ(device->requests().size(), 2u);
    }
}

// The asynchronous form throws the scripted code as its typed exception, and the synchronous form
// returns false with the same code in the last error.
TEST(FeatureSet, FailuresPassThroughBothForms) {
    auto device = make_device();
    device->script(FakeOutcome::failure(ErrorCode::ArbppInvalidFeature, nullptr, 1));
    device->script(FakeOutcome::failure(ErrorCode::ArbppInvalidFeature, nullptr, 1));
    auto set = make<Feature0001FeatureSet>(device, 0x0001, 1, 4);
    EXPECT_THROW(get_in_time(set->GetFeatureId(2)), PortixExceptionArbppInvalidFeature);
    int id = 0;
    EXPECT_FALSE(set->GetFeatureId(2, &id, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(last_error_status().code, ErrorCode::ArbppInvalidFeature);
    // After the test's device handle is reset, both GetCount forms fail with DeviceRemoved.
    device.reset();
    EXPECT_THROW(get_in_time(set->GetCount()), PortixExceptionDeviceRemoved);
    std::uint32_t count = 0;
    EXPECT_FALSE(set->GetCount(&count));
    EXPECT_EQ(last_error_status().code, ErrorCode::DeviceRemoved);
}

// ---- VLP root 0x0102 --------------------------------------------------------

TEST(VlpRoot, GetFeatureMatchesTheIdAndDecodesTheRecord) {
    // A VLP root record is: id (2 bytes, big-endian), index, type byte (only bit 6 counts, so 0xBF
    // reads false), version, and a 32-bit big-endian value. Missing bytes read as zero and bytes
    // after the ninth are ignored. The request is cacheable, uses options 8, and matches the reply
    // on the id echoed at payload positions 0 and 1.
    struct Case {
        const char* what;
        Bytes payload;
        IFeature0102Root::GetFeatureResponse expected;
    } cases[] = {
        {"full record",
         {0x12, 0x34, 0x05, 0x40, 0x02, 0x00, 0x00, 0x01, 0x00},
         {0x1234, 5, true, 2, 256}},
        {"only bit 6 of the type counts",
         {0x12, 0x34, 0x05, 0xBF, 0x02, 0x12, 0x34, 0x56, 0x78},
         {0x1234, 5, false, 2, 0x12345678}},
        {"three bytes", {0x12, 0x34, 0x07}, {0x1234, 7, false, 0, 0}},
        {"bytes after the ninth are ignored",
         {0x12, 0x34, 0x00, 0x40, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x77},
         {0x1234, 0, true, 1, 0xFFFFFFFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto device = answering({c.payload});
        device->set_software_id(2);
        auto root = make<Feature0102Root>(device, 0x0102, 0, 5);
        const auto r = get_in_time(root->GetFeature(0x1234, 1));
        EXPECT_EQ(r.featureId, c.expected.featureId);
        EXPECT_EQ(r.featureIndex, c.expected.featureIndex);
        EXPECT_EQ(r.typeBit6, c.expected.typeBit6);
        EXPECT_EQ(r.version, c.expected.version);
        EXPECT_EQ(r.featureValue, c.expected.featureValue);
        const auto q = device->requests().at(0);
        EXPECT_EQ(q.frame, (Bytes{0x13, 0xFF, 0x00, 0x02, 0x12, 0x34}));
        EXPECT_EQ(q.cache_mode, 1);
        EXPECT_EQ(q.match_positions, (std::vector<std::uint32_t>{0, 1}));
        EXPECT_EQ(q.options, 8u);
    }
}

TEST(VlpRoot, ProtocolCapabilitiesAndEcho) {
    // The three payloads are used in order: an empty capabilities reply, a full one, and the echo
    // reply.
    auto device = answering({{}, {0x01, 0x02, 0x00, 0x00, 0x00, 0x03}, {0xAA, 0xBB, 0xCC}});
    auto root = make<Feature0102Root>(device, 0x0102, 0, 5);
    // An empty payload decodes every capability field as zero.
    auto empty = get_in_time(root->ProtocolCapabilities());
    EXPECT_EQ(empty.byte0, 0u);
    EXPECT_EQ(empty.byte1, 0u);
    EXPECT_EQ(empty.bits, 0u);
    // byte0 and byte1 come from the first two payload bytes, and bits is the big-endian value of
    // bytes 2 to 5, so 0, 0, 0, 3 gives 3.
    auto caps = get_in_time(root->ProtocolCapabilities());
    EXPECT_EQ(caps.byte0, 1u);
    EXPECT_EQ(caps.byte1, 2u);
    EXPECT_EQ(caps.bits, 3u);
    ASSERT_GE(device->requests().size(), 1u);
    EXPECT_EQ(device->requests()[0].frame, (Bytes{0x13, 0xFF, 0x00, 0x11}));
    EXPECT_EQ(device->requests()[0].cache_mode, 1);

    // Echo returns the reply payload unchanged and is sent uncached with options 8.
    EXPECT_EQ(get_in_time(root->Echo({})), (Bytes{0xAA, 0xBB, 0xCC}));
    ASSERT_GE(device->requests().size(), 3u);
    EXPECT_EQ(device->requests()[2].frame, (Bytes{0x13, 0xFF, 0x00, 0x21}));
    EXPECT_EQ(device->requests()[2].cache_mode, 0);
    EXPECT_EQ(device->requests()[2].options, 8u);

    // Once the test's handle is reset, all three root calls fail their futures with DeviceRemoved.
    device.reset();
    EXPECT_THROW(get_in_time(root->GetFeature(1, 1)), PortixExceptionDeviceRemoved);
    EXPECT_THROW(get_in_time(root->ProtocolCapabilities()), PortixExceptionDeviceRemoved);
    EXPECT_THROW(get_in_time(root->Echo({1})), PortixExceptionDeviceRemoved);
}

// ---- VLP feature set 0x0103 -------------------------------------------------

void expect_record(const IFeature0103FeatureSet::GetFeatureIdResponse& r, std::uint32_t index,
                   std::uint32_t id, bool bit6, std::uint32_t version, std::uint32_t value) {
    // Checks all five fields of one decoded 0x0103 record.
    EXPECT_EQ(r.featureIndex, index);
    EXPECT_EQ(r.featureId, id);
    EXPECT_EQ(r.typeBit6, bit6);
    EXPECT_EQ(r.version, version);
    EXPECT_EQ(r.featureValue, value);
}

TEST(VlpFeatureSet, GetCountAndGetFeatureId) {
    // Payloads are used in order: count 12, an empty count (decodes to 0), a full record, and a
    // three-byte record.
    auto device = answering(
        {{0x0C}, {}, {0x03, 0x80, 0x70, 0xFF, 0x01, 0x12, 0x34, 0x56, 0x78}, {0x03, 0x00, 0x05}});
    auto set = make<Feature0103FeatureSet>(device, 0x0103, 2, 5);
    EXPECT_EQ(get_in_time(set->GetCount()).count, 12u);
    EXPECT_EQ(get_in_time(set->GetCount()).count, 0u);
    // The 0x0103 record layout is index, big-endian id, type (0xFF counts as bit 6 only), version,
    // value. The reply is matched on the index at position 0. Index 0x103 goes out as the single
    // byte 0x03, and the reply {0x03, 0x00, 0x05} gives id 5 with the other fields zero.
    expect_record(get_in_time(set->GetFeatureId(3)), 3, 0x8070, true, 1, 0x12345678);
    expect_record(get_in_time(set->GetFeatureId(0x103)), 3, 5, false, 0, 0);
    ASSERT_GE(device->requests().size(), 4u);
    EXPECT_EQ(device->requests()[2].frame, (Bytes{0x13, 0xFF, 0x02, 0x11, 0x03}));
    EXPECT_EQ(device->requests()[2].match_positions, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(device->requests()[2].cache_mode, 1);
    EXPECT_EQ(device->requests()[2].options, 8u);
    EXPECT_EQ(device->requests()[3].frame, (Bytes{0x13, 0xFF, 0x02, 0x11, 0x03}));
}

// Builds one nine-byte record in the layout the 0x0103 decoder reads, with the id and the value
// big-endian.
Bytes record(Byte index, std::uint16_t id, Byte type, Byte version, std::uint32_t value) {
    return {index,
            static_cast<Byte>(id >> 8),
            static_cast<Byte>(id),
            type,
            version,
            static_cast<Byte>(value >> 24),
            static_cast<Byte>(value >> 16),
            static_cast<Byte>(value >> 8),
            static_cast<Byte>(value)};
}

// Joins byte blocks in order into one payload.
Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

// GetAllFeatureIds reads byte 0 as the record count and byte 1 as the stride, then decodes record
// i at offset 2 + i × stride. Bytes beyond the last record, such as the trailing 0xEE, are
// ignored; with stride 9 the two records sit at offsets 2 and 11.
TEST(VlpFeatureSet, GetAllFeatureIdsReadsRecordsByStride) {
    const auto r1 = record(1, 0x0001, 0x40, 3, 0x01020304);
    const auto r2 = record(2, 0x8123, 0x00, 1, 7);
    {
        auto device = answering({concat({{0x02, 0x09}, r1, r2, {0xEE}})});
        auto set = make<Feature0103FeatureSet>(device, 0x0103, 2, 5);
        const auto all = get_in_time(set->GetAllFeatureIds());
        ASSERT_EQ(all.features.size(), 2u);
        expect_record(all.features[0], 1, 0x0001, true, 3, 0x01020304);
        expect_record(all.features[1], 2, 0x8123, false, 1, 7);
        ASSERT_GE(device->requests().size(), 1u);
        EXPECT_EQ(device->requests()[0].frame, (Bytes{0x13, 0xFF, 0x02, 0x21}));
        EXPECT_EQ(device->requests()[0].cache_mode, 1);
    }
    {
        // Stride 12: three padding bytes after each record are skipped.
        auto device = answering({concat({{0x02, 0x0C}, r1, {0xEE, 0xEE, 0xEE}, r2})});
        auto set = make<Feature0103FeatureSet>(device, 0x0103, 2, 5);
        const auto all = get_in_time(set->GetAllFeatureIds());
        ASSERT_EQ(all.features.size(), 2u);
        expect_record(all.features[0], 1, 0x0001, true, 3, 0x01020304);
        expect_record(all.features[1], 2, 0x8123, false, 1, 7);
    }
    {
        // Stride 0: every record is read from offset 2.
        auto device = answering({concat({{0x03, 0x00}, r2})});
        auto set = make<Feature0103FeatureSet>(device, 0x0103, 2, 5);
        const auto all = get_in_time(set->GetAllFeatureIds());
        ASSERT_EQ(all.features.size(), 3u);
        for (const auto& f : all.features) {
            expect_record(f, 2, 0x8123, false, 1, 7);
        }
    }
    {
        // A short payload: the records beyond it read as zero.
        auto device = answering({concat({{0x03, 0x09}, r1, {0x02, 0x81}})});
        auto set = make<Feature0103FeatureSet>(device, 0x0103, 2, 5);
        const auto all = get_in_time(set->GetAllFeatureIds());
        ASSERT_EQ(all.features.size(), 3u);
        expect_record(all.features[0], 1, 0x0001, true, 3, 0x01020304);
        expect_record(all.features[1], 2, 0x8100, false, 0, 0);
        expect_record(all.features[2], 0, 0, false, 0, 0);
    }
    {
        // A count of 0 yields no records even when a record follows, and an empty payload also
        // yields none.
        auto device = answering({concat({{0x00, 0x09}, r1}), {}});
        auto set = make<Feature0103FeatureSet>(device, 0x0103, 2, 5);
        EXPECT_TRUE(get_in_time(set->GetAllFeatureIds()).features.empty());
        EXPECT_TRUE(get_in_time(set->GetAllFeatureIds()).features.empty());
    }
}

} // namespace
} // namespace ffbtest::features
