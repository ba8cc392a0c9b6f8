// Colour LED effects (0x8070): the zone cache loaded once from GetInfo,
// GetZoneInfo and GetZoneEffectInfo, effects started by position or by ids,
// the version gate of functions 4 to 13 asked of the root feature, events,
// and the cache loaded once while notifications arrive on another thread.

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "core/LastError.hpp"
#include "features/discovery/Feature0000Root.hpp"
#include "features/power_lighting/Feature8070ColorLEDEffects.hpp"
#include "tests/common/BoundedThread.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Leds = IIFeature8070ColorLEDEffects;

// Tests the 0x8070 colour LED feature against a fake device whose responder answers from a
// Lighting zone table. The root query returns a version, and functions 0, 1 and 2 describe the
// zones and their effects. The zone cache is filled by GetInfo, then GetZoneInfo for each zone,
// then one GetZoneEffectInfo for each effect of that zone; zone calls load it before sending their
// own request. Fixture::warm performs that load and the version query so that later frame checks
// see only the call under test. Functions 4 to 13 are open only for versions 1 to 254, and Probe
// records reports under a mutex for the event and threading tests.
constexpr std::uint8_t kIndex = 7;
const Bytes kParams{0xA1, 0xA2};

// A lighting device answering from its zone table: zones by id, each with
// its effect ids. Function 1 of a zone listed in `failing` fails.
struct Lighting {
    // `id` comes back high byte first in the function-1 reply. `effects` gives both the effect
    // count in that reply and the effect ids that function 2 returns by position.
    struct Zone {
        int id;
        std::vector<int> effects;
    };
    std::vector<Zone> zones;
    // This is the third byte of the root reply, the version the gate test sets to 0, 1, 254 or
    // 255.
    int version = 1;
    bool root_fails = false;
    // Only whether a zone appears as a key matters; the bool stored for it is never read.
    std::map<int, bool> failing;

    FakeOutcome answer(const RecordedRequest& r) const {
        const Bytes& f = r.frame;
        // Byte 2 of a frame is the feature index, and 0 is the root. Below that point, the high
        // nibble of byte 3 is the function number.
        if (f.at(2) == 0) {
            if (root_fails) {
                return FakeOutcome::device_error(5);
            }
            return FakeOutcome::payload({kIndex, 0x00, static_cast<Byte>(version)});
        }
        // A frame of four bytes or fewer carries no zone parameter and is answered as zone 0.
        const int zone = f.size() > 4 ? f[4] : 0;
        switch (f.at(3) >> 4) {
        case 0:
            // The GetInfo reply is the zone count followed by the words 0x1234 and 0x5678, which
            // DecodesReplies reads back as three integers.
            return FakeOutcome::payload({static_cast<Byte>(zones.size()), 0x12, 0x34, 0x56, 0x78});
        case 1: {
            // A zone listed in `failing` and a zone past the table both get device error 5. The
            // feature reports that error as Vxp20NotAllowed.
            if (failing.count(zone) != 0 || zone >= static_cast<int>(zones.size())) {
                return FakeOutcome::device_error(5);
            }
            const auto& z = zones[zone];
            // The reply echoes the zone and gives the id high byte first, then the effect count,
            // then 0x09, which the feature exposes as ZoneInfo::fourth.
            return FakeOutcome::payload({static_cast<Byte>(zone), static_cast<Byte>(z.id >> 8),
                                         static_cast<Byte>(z.id),
                                         static_cast<Byte>(z.effects.size()), 0x09});
        }
        case 2: {
            // Both `at` calls throw for a zone or effect position past the table rather than
            // returning a reply.
            const int effect = zones.at(zone).effects.at(f.at(5));
            // The effect position is echoed, the effect id is sent as two bytes, and the bytes 01
            // 02 03 04 follow. The feature reads those four bytes as first = 0x0102 and second =
            // 0x0304.
            return FakeOutcome::payload({static_cast<Byte>(zone), f[5],
                                         static_cast<Byte>(effect >> 8), static_cast<Byte>(effect),
                                         0x01, 0x02, 0x03, 0x04});
        }
        default: {
            // Every other function gets the 16 bytes B0, B1 up to BF. That makes the byte each
            // output is read from visible in DecodesReplies.
            Bytes p(16);
            for (std::size_t i = 0; i < p.size(); ++i) {
                p[i] = static_cast<Byte>(0xB0 + i);
            }
            return FakeOutcome::payload(p);
        }
        }
    }
};

Lighting three_zones() {
    Lighting l;
    // Zone 0x20 has no effects, so effect 5 exists only in zones 0 and 2. SetEffectOnAllZones(5)
    // therefore sends exactly two frames.
    l.zones = {{0x0010, {5, 6}}, {0x0020, {}}, {0x0030, {5}}};
    return l;
}

const Lighting kThreeZones = three_zones();

struct Fixture {
    // The root is registered at index 0, the index the responder treats as the root. The responder
    // is installed after both features exist.
    explicit Fixture(Lighting lighting = kThreeZones, FakeDevice::Options options = {}) {
        options.software_id = 1;
        options.product_id = 0x1234;
        device = FakeDevice::create(options);
        device->make<Feature0000Root>(0x0000, 0);
        feature = device->make<Feature8070ColorLEDEffects>(0x8070, kIndex);
        set(std::move(lighting));
    }
    // Replacing the responder lets a test change the device's answers partway through. The
    // Lighting value is moved into the lambda, so it lives as long as the responder does.
    void set(Lighting lighting) {
        device->set_responder([lighting = std::move(lighting)](const RecordedRequest& r) {
            return lighting.answer(r);
        });
    }
    // Loads the cache and the version, then forgets the requests that took.
    void warm() {
        // HasExtendedFunctions makes the root version query, and GetZoneInfo(0) makes the full
        // zone load.
        ASSERT_TRUE(feature->HasExtendedFunctions());
        Leds::ZoneInfo info;
        ASSERT_TRUE(feature->GetZoneInfo(0, info));
        device->clear_requests();
    }
    std::vector<int> functions() const {
        std::vector<int> out;
        for (const auto& f : device->frames()) {
            // -1 marks a root request. Every other frame is shown by its function number, taken
            // from the high nibble of byte 3.
            out.push_back(f.at(2) == 0 ? -1 : f.at(3) >> 4);
        }
        return out;
    }
    std::shared_ptr<FakeDevice> device;
    std::shared_ptr<Feature8070ColorLEDEffects> feature;
};

Bytes with_params(Bytes head) {
    // Appends kParams after the zone and effect bytes, because every effect-start frame ends with
    // the caller's parameters.
    head.insert(head.end(), kParams.begin(), kParams.end());
    return head;
}

TEST(ColorLEDEffectsFeature, RequestFrames) {
    std::int32_t i = 0;
    std::int32_t j = 0;
    std::int32_t k = 0;
    Bytes bytes;
    Leds::ZoneInfo zone;
    Leds::EffectInfo effect;
    Leds::WordQuartet quartet;
    bool a = false;
    bool b = false;
    Byte out = 0;
    struct Case {
        const char* what;
        std::function<bool(Leds&)> call;
        std::vector<Bytes> frames;
    } cases[] = {
        {"GetInfo", [&](Leds& l) { return l.GetInfo(i, j, k); }, {request_frame(kIndex, 0)}},
        {"GetZoneInfo(2)",
         [&](Leds& l) { return l.GetZoneInfo(2, zone); },
         {request_frame(kIndex, 1, {0x02, 0x00})}},
        {"GetZoneEffect(1, selector 3)",
         [&](Leds& l) { return l.GetZoneEffect(1, i, bytes, 3); },
         {request_frame(kIndex, 14, {0x01, 0x03})}},
        {"GetZoneEffectInfo(2, 0)",
         [&](Leds& l) { return l.GetZoneEffectInfo(2, 0, effect); },
         {request_frame(kIndex, 2, {0x02, 0x00, 0x00, 0x00})}},
        {"SetZoneEffectByIndex(1, 4)",
         [&](Leds& l) { return l.SetZoneEffectByIndex(1, 4, kParams, false); },
         {request_frame(kIndex, 3, with_params({0x01, 0x04}))}},
        {"SetZoneEffect(0x30, 5)",
         [&](Leds& l) { return l.SetZoneEffect(0x30, 5, kParams, false); },
         {request_frame(kIndex, 3, with_params({0x02, 0x00}))}},
        {"SetEffectOnAllZones(5)",
         [&](Leds& l) { return l.SetEffectOnAllZones(5, kParams, false); },
         {request_frame(kIndex, 3, with_params({0x00, 0x00})),
          request_frame(kIndex, 3, with_params({0x02, 0x00}))}},
        {"SetZoneEffectByIndexAsync(1, 2)",
         [&](Leds& l) {
             get_in_time(l.SetZoneEffectByIndexAsync(1, 2, kParams));
             return true;
         },
         {request_frame(kIndex, 3, with_params({0x01, 0x02}))}},
        {"SetZoneEffectAsync(0x10, 6)",
         [&](Leds& l) {
             get_in_time(l.SetZoneEffectAsync(0x10, 6, kParams));
             return true;
         },
         {request_frame(kIndex, 3, with_params({0x00, 0x01}))}},
        {"GetTripletById(0x1234)",
         [&](Leds& l) { return l.GetTripletById(0x1234, &out, nullptr, nullptr, nullptr, &out); },
         {request_frame(kIndex, 4, {0x12, 0x34})}},
        {"SetTripletById(0x1234, 1, 2, 3)",
         [&](Leds& l) { return l.SetTripletById(0x1234, 1, 2, 3); },
         {request_frame(kIndex, 5, {0x12, 0x34, 0x01, 0x02, 0x03})}},
        {"GetWordQuartet(7, 8)",
         [&](Leds& l) { return l.GetWordQuartet(7, 8, quartet); },
         {request_frame(kIndex, 6, {0x07, 0x08})}},
        {"GetTwoFlags", [&](Leds& l) { return l.GetTwoFlags(a, b); }, {request_frame(kIndex, 7)}},
        {"SetTwoBytes(9, 10)",
         [&](Leds& l) { return l.SetTwoBytes(9, 10); },
         {request_frame(kIndex, 8, {0x09, 0x0A})}},
        {"GetZoneData(2)",
         [&](Leds& l) { return l.GetZoneData(2, i, bytes); },
         {request_frame(kIndex, 9, {0x02, 0x00})}},
        {"SendZoneIndex(1)",
         [&](Leds& l) { return l.SendZoneIndex(1); },
         {request_frame(kIndex, 10, {0x01, 0x00})}},
        {"SendByte(0x44)",
         [&](Leds& l) { return l.SendByte(0x44); },
         {request_frame(kIndex, 11, {0x44, 0x00})}},
        {"GetZoneTriplet(0)",
         [&](Leds& l) { return l.GetZoneTriplet(0, i, j, k); },
         {request_frame(kIndex, 12, {0x00, 0x00})}},
        {"SetZoneWord(2, 0xBEEF)",
         [&](Leds& l) { return l.SetZoneWord(2, 0xBEEF); },
         {request_frame(kIndex, 13, {0x02, 0xBE, 0xEF})}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.warm();
        // SetZoneEffect takes ids but sends positions: zone 0x30 with effect 5 becomes 02 00, and
        // zone 0x10 with effect 6 becomes 00 01. GetZoneEffect is function 14, with the zone
        // followed by the selector.
        EXPECT_TRUE(c.call(*f.feature));
        EXPECT_EQ(f.device->frames(), c.frames);
    }
}

TEST(ColorLEDEffectsFeature, LoadsTheZoneCacheOnceInDeviceOrder) {
    Fixture f;
    ASSERT_TRUE(f.feature->SetZoneEffect(0x30, 5, kParams, false));
    // The load runs GetInfo, then for each zone its info followed by one effect-info request per
    // effect (two for zone 0, none for zone 1, one for zone 2), and only then the start request.
    EXPECT_EQ(f.device->frames(),
              (std::vector<Bytes>{
                  request_frame(kIndex, 0), request_frame(kIndex, 1, {0, 0}),
                  request_frame(kIndex, 2, {0, 0, 0, 0}), request_frame(kIndex, 2, {0, 1, 0, 0}),
                  request_frame(kIndex, 1, {1, 0}), request_frame(kIndex, 1, {2, 0}),
                  request_frame(kIndex, 2, {2, 0, 0, 0}),
                  request_frame(kIndex, 3, with_params({0x02, 0x00}))}));
    const auto zones = f.feature->zones();
    ASSERT_EQ(zones.size(), 3u);
    EXPECT_EQ(zones[0].zoneId, 0x10);
    ASSERT_EQ(zones[0].effects.size(), 2u);
    EXPECT_EQ(zones[0].effects[1].effectId, 6);
    EXPECT_EQ(zones[0].effects[1].first, 0x0102);
    EXPECT_EQ(zones[0].effects[1].second, 0x0304);
    EXPECT_TRUE(zones[1].effects.empty());
    EXPECT_EQ(zones[2].effects.size(), 1u);

    f.device->clear_requests();
    ASSERT_TRUE(f.feature->SetZoneEffect(0x10, 6, kParams, false));
    EXPECT_EQ(f.device->frames(),
              std::vector<Bytes>{request_frame(kIndex, 3, with_params({0x00, 0x01}))})
        << "a single request once the cache is there";
}

TEST(ColorLEDEffectsFeature, AFailedLoadLeavesTheCacheEmptyAndTheNextCallLoadsAgain) {
    Lighting failing = kThreeZones;
    failing.failing[1] = true;
    Fixture f(failing);
    Leds::ZoneInfo info;
    // Zone 1's info fails partway through the load. Zone 0, although it loaded, is not kept
    // either, so the cache stays empty.
    EXPECT_FALSE(f.feature->GetZoneInfo(0, info));
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20NotAllowed);
    EXPECT_TRUE(f.feature->zones().empty());

    f.set(kThreeZones);
    f.device->clear_requests();
    EXPECT_TRUE(f.feature->GetZoneInfo(1, info));
    // The next call loads from scratch: GetInfo, zone 0 with its two effects, zone 1, zone 2 with
    // its effect, and then the function-1 request for zone 1 itself.
    EXPECT_EQ(f.functions(), (std::vector<int>{0, 1, 2, 2, 1, 1, 2, 1}));
    EXPECT_EQ(info.zoneId, 0x20);
    EXPECT_EQ(info.effectCount, 0);
    EXPECT_EQ(info.fourth, 9);
}

TEST(ColorLEDEffectsFeature, ADeviceWithoutZonesIsAskedAgainEachTime) {
    Fixture f(Lighting{});
    std::int32_t v = 0;
    Leds::ZoneInfo info;
    EXPECT_FALSE(f.feature->GetZoneInfo(0, info));
    EXPECT_FALSE(f.feature->SendZoneIndex(0));
    EXPECT_FALSE(f.feature->GetZoneTriplet(0, v, v, v));
    EXPECT_FALSE(f.feature->SetZoneEffect(0, 0, kParams, false));
    // With no zones, the all-zones call has nothing to send and still reports true.
    EXPECT_TRUE(f.feature->SetEffectOnAllZones(0, kParams, false)) << "nothing matched";
    // An empty zone list is not cached, so each zone call sends GetInfo again. Only SendZoneIndex,
    // a gated function, first asks the root for the version, which shows up as -1.
    EXPECT_EQ(f.functions(), (std::vector<int>{0, -1, 0, 0, 0, 0}));
}

TEST(ColorLEDEffectsFeature, ZoneIndexesOutsideTheCacheSendNothing) {
    // Both 256 and -256 would become zone 0 if cut down to a byte, yet they are refused just like
    // 3, 255 and -1.
    for (const int zone : {3, 255, 256, -1, -256}) {
        SCOPED_TRACE(zone);
        Fixture f;
        f.warm();
        std::int32_t v = 0;
        Bytes bytes{0x77};
        Leds::ZoneInfo info;
        // The code is set to Failure so the last check can show that a refusal leaves the
        // last-error code untouched.
        set_last_error_code(ErrorCode::Failure);
        EXPECT_FALSE(f.feature->GetZoneInfo(zone, info));
        // Even on a refusal, the output records the requested index and keeps zoneId at 0.
        EXPECT_EQ(info.zoneIndex, zone);
        EXPECT_EQ(info.zoneId, 0);
        EXPECT_FALSE(f.feature->GetZoneEffect(zone, v, bytes, 0));
        EXPECT_EQ(bytes, Bytes{0x77}) << "not cleared before the check";
        EXPECT_FALSE(f.feature->GetZoneData(zone, v, bytes));
        EXPECT_FALSE(f.feature->SendZoneIndex(zone));
        EXPECT_FALSE(f.feature->GetZoneTriplet(zone, v, v, v));
        EXPECT_FALSE(f.feature->SetZoneWord(zone, 1));
        EXPECT_TRUE(f.device->frames().empty());
        EXPECT_EQ(last_error_status().code, ErrorCode::Failure);
    }
}

TEST(ColorLEDEffectsFeature, ZoneInfoRepliesAreChecked) {
    struct Case {
        const char* what;
        FakeOutcome reply;
        ErrorCode error;
    } cases[] = {
        {"another zone", FakeOutcome::payload({0x01, 0, 0x10, 2, 0}),
         ErrorCode::CommandResponseInvalid},
        {"four bytes", exact_reply({0x00, 0x00, 0x10, 0x02}), ErrorCode::CommandResponseTooShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        f.warm();
        f.device->script(c.reply);
        Leds::ZoneInfo info;
        // A reply naming another zone is rejected as invalid, and a four-byte reply is too short:
        // all five bytes are needed.
        EXPECT_FALSE(f.feature->GetZoneInfo(0, info));
        EXPECT_EQ(last_error_status().code, c.error);
        EXPECT_EQ(info.zoneId, 0);
    }
    Fixture f;
    f.device->script(exact_reply({0, 0, 0}));
    Leds::EffectInfo effect;
    effect.effectId = 4;
    EXPECT_FALSE(f.feature->GetZoneEffectInfo(0, 0, effect));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    // On a failed effect read, the effect id is reset to -1 instead of keeping its earlier value
    // 4.
    EXPECT_EQ(effect.effectId, -1);
}

TEST(ColorLEDEffectsFeature, DecodesReplies) {
    Fixture f;
    f.warm();
    std::int32_t zones = 0;
    std::int32_t w1 = 0;
    std::int32_t w2 = 0;
    ASSERT_TRUE(f.feature->GetInfo(zones, w1, w2));
    EXPECT_EQ(std::vector<int>({zones, w1, w2}), std::vector<int>({3, 0x1234, 0x5678}));

    // The default answer is B0 B1 ... BF.
    Byte b[5] = {};
    // The outputs point into `b` out of order, which shows the byte each one takes: the fourth and
    // fifth outputs get B0 and B1, and the first three get B2 to B4.
    ASSERT_TRUE(f.feature->GetTripletById(1, &b[2], &b[3], &b[4], &b[0], &b[1]));
    EXPECT_EQ(Bytes(b, b + 5), (Bytes{0xB0, 0xB1, 0xB2, 0xB3, 0xB4}));
    Leds::WordQuartet q;
    ASSERT_TRUE(f.feature->GetWordQuartet(1, 2, q));
    // Words are read high byte first, starting at reply byte 2. B2 B3 gives 0xB2B3, and B0 and B1
    // are skipped.
    EXPECT_EQ(std::vector<int>({q.w0, q.w1, q.w2, q.w3}),
              std::vector<int>({0xB2B3, 0xB4B5, 0xB6B7, 0xB8B9}));
    bool first = false;
    bool second = true;
    f.device->script_payloads({{0x02, 0x00}});
    // 0x02 in the first reply byte reads as true, and 0x00 in the second reads as false.
    ASSERT_TRUE(f.feature->GetTwoFlags(first, second));
    EXPECT_TRUE(first);
    EXPECT_FALSE(second);
    std::int32_t a = 0;
    std::int32_t c = 0;
    std::int32_t d = 0;
    ASSERT_TRUE(f.feature->GetZoneTriplet(1, a, c, d));
    EXPECT_EQ(std::vector<int>({a, c, d}), std::vector<int>({0xB1, 0xB2, 0xB3}));

    Bytes bytes{0x01};
    // B0 becomes the value, and the 15 bytes after it are appended to the existing one-byte
    // vector, giving 16.
    ASSERT_TRUE(f.feature->GetZoneData(2, a, bytes));
    EXPECT_EQ(a, 0xB0);
    ASSERT_EQ(bytes.size(), 16u) << "appended to what was there";
    EXPECT_EQ(bytes[0], 0x01);
    EXPECT_EQ(bytes[1], 0xB1);

    // Unlike GetZoneData, the bytes are replaced rather than appended: B1 becomes the value and
    // the ten bytes B2 to BB fill the vector.
    ASSERT_TRUE(f.feature->GetZoneEffect(2, a, bytes, 0));
    EXPECT_EQ(a, 0xB1);
    EXPECT_EQ(bytes, (Bytes{0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0xBA, 0xBB}));

    f.device->script(exact_reply({0x00, 0x03, 0xC0}));
    ASSERT_TRUE(f.feature->GetZoneEffect(2, a, bytes, 0));
    EXPECT_EQ(bytes, (Bytes{0xC0, 0, 0, 0, 0, 0, 0, 0, 0, 0})) << "ten bytes, zero-filled";

    f.device->script(exact_reply({0x00, 0x01, 0x02, 0x03}));
    // Five output bytes need a five-byte reply, so four bytes fail even though only one output
    // pointer is given.
    EXPECT_FALSE(f.feature->GetTripletById(1, &b[2], nullptr, nullptr, nullptr, nullptr));
    f.device->script(exact_reply({0x00, 0x00, 0x12}));
    ASSERT_TRUE(f.feature->GetWordQuartet(1, 2, q));
    EXPECT_EQ(std::vector<int>({q.w0, q.w1, q.w2, q.w3}), std::vector<int>({0x1200, 0, 0, 0}))
        << "bytes a short reply lacks read as 0";
}

TEST(ColorLEDEffectsFeature, TheVersionGatesFunctionsFourToThirteen) {
    struct Case {
        int version;
        bool open;
    } cases[] = {{0, false}, {1, true}, {254, true}, {255, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        Lighting lighting = kThreeZones;
        lighting.version = c.version;
        Fixture f(lighting);
        // Version 0 closes the gate after one root query. Versions 1 and 254 open it and are
        // cached, so the two calls send just functions 11 and 8.
        EXPECT_EQ(f.feature->HasExtendedFunctions(), c.open);
        EXPECT_EQ(f.feature->SendByte(1), c.open);
        EXPECT_EQ(f.feature->SetTwoBytes(1, 2), c.open);
        const auto functions = f.functions();
        // 255 is "not known yet": asked again each time.
        const std::vector<int> expected =
            c.version == 255 ? std::vector<int>{-1, -1, -1}
                             : (c.open ? std::vector<int>{-1, 11, 8} : std::vector<int>{-1});
        EXPECT_EQ(functions, expected);
    }
    Lighting failing = kThreeZones;
    failing.root_fails = true;
    Fixture f(failing);
    // A failed root query reads as 255, so the version is asked again. After the responder is
    // fixed, version 1 is cached and the second read sends nothing, which gives three root frames
    // in all.
    EXPECT_EQ(f.feature->version(), 255);
    EXPECT_FALSE(f.feature->SendByte(1));
    f.set(kThreeZones);
    EXPECT_EQ(f.feature->version(), 1);
    EXPECT_EQ(f.feature->version(), 1);
    EXPECT_EQ(f.functions(), (std::vector<int>{-1, -1, -1}));
}

TEST(ColorLEDEffectsFeature, StartingEffects) {
    Fixture f;
    f.warm();
    // Unknown ids: false, and an already completed future; nothing sent.
    EXPECT_FALSE(f.feature->SetZoneEffect(0x20, 5, kParams, false));
    EXPECT_FALSE(f.feature->SetZoneEffect(0x99, 5, kParams, false));
    auto done = f.feature->SetZoneEffectAsync(0x99, 5, kParams);
    EXPECT_TRUE(done.is_ready());
    get_in_time(done);
    EXPECT_TRUE(f.device->frames().empty());

    // No wait: queued with the same-zone predicate; true whatever the device says.
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_TRUE(f.feature->SetZoneEffectByIndex(2, 0, kParams, true));
    const auto requests = f.device->requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_TRUE(requests[0].has_check);
    // The check accepts a reply whose first byte is the same zone, whatever follows. It rejects a
    // different zone, and it rejects the case where either side is empty.
    EXPECT_TRUE(requests[0].check({2, 0}, {2, 1}));
    EXPECT_FALSE(requests[0].check({2, 0}, {1, 0}));
    EXPECT_FALSE(requests[0].check({}, {1, 0}));
    EXPECT_FALSE(requests[0].check({1}, {}));

    f.device->script(FakeOutcome::device_error(5));
    auto failed = f.feature->SetZoneEffectByIndexAsync(1, 1, {});
    // The asynchronous call reports the device error by throwing from the future, and its request
    // carries the same-zone check too.
    EXPECT_THROW(get_in_time(failed), PortixExceptionVxp20NotAllowed);
    ASSERT_FALSE(f.device->requests().empty());
    EXPECT_TRUE(f.device->requests().back().has_check);
}

struct Probe : EventProbe<Leds::Report> {
    std::mutex calls_mutex; // guards calls
    std::vector<Bytes> calls;
    // Reports may arrive from the device's notification thread, so each one is stored under
    // calls_mutex.
    void onSyncReport(const std::vector<Byte>& p) override {
        std::lock_guard lock(calls_mutex);
        calls.push_back(p);
    }
    std::size_t count() {
        std::lock_guard lock(calls_mutex);
        return calls.size();
    }
};

TEST(ColorLEDEffectsFeature, Events) {
    Fixture f;
    Probe probe;
    probe.attach(f.feature);
    Bytes sixteen(16, 0x3C);
    f.device->inject_notification(kIndex, 0, sixteen);
    f.device->inject_notification(kIndex, 1, sixteen);
    f.feature->dispatch_report(0, {1, 2, 3});
    f.feature->dispatch_report(0, {1, 2, 3, 4});
    // Only event 0 reaches onSyncReport. The three-byte report is dropped, while the 16-byte
    // notification and the four-byte report both pass.
    EXPECT_EQ(probe.calls, (std::vector<Bytes>{sixteen, {1, 2, 3, 4}}));
    EXPECT_EQ(probe.labels->labels(),
              std::vector<std::string>(2, "IFeature8070ColorLEDEffects::Report::onSyncReport"));
}

TEST(ColorLEDEffectsFeature, TheCacheIsLoadedOnceWhileNotificationsArrive) {
    Fixture f;
    Probe probe;
    probe.attach(f.feature);
    // The first request, GetInfo, is held at the device, so the first call stays inside the cache
    // load until release_held.
    f.device->script(FakeOutcome::hold());
    auto first = call_in_background("the first SetZoneEffect", [&] {
        return f.feature->SetZoneEffect(0x10, 5, kParams, false);
    });
    ASSERT_TRUE(f.device->wait_held()) << "the first call never reached the device";
    BoundedThread notifier(
        [&] {
            for (int i = 0; i < 50; ++i) {
                f.device->inject_notification(kIndex, 0, {1, 2, 3, 4});
            }
        },
        "the notifier");
    auto second = call_in_background("the second SetZoneEffect", [&] {
        return f.feature->SetZoneEffect(0x30, 5, kParams, false);
    });
    notifier.join();
    // All 50 notifications are delivered while the load is still held, so dispatch does not wait
    // for the cache load to finish.
    EXPECT_EQ(probe.count(), 50u);
    // The released GetInfo reply gives three zones, which lets the load go on and finish for both
    // calls.
    f.device->release_held(FakeOutcome::payload({3, 0x12, 0x34, 0x56, 0x78}));
    EXPECT_TRUE(first.get());
    EXPECT_TRUE(second.get());
    const auto functions = f.functions();
    // There is one GetInfo and one zone info per zone, but two effect starts: the second call
    // waited for the first call's load instead of loading again.
    EXPECT_EQ(std::count(functions.begin(), functions.end(), 0), 1) << "one GetInfo";
    EXPECT_EQ(std::count(functions.begin(), functions.end(), 1), 3) << "one GetZoneInfo a zone";
    EXPECT_EQ(std::count(functions.begin(), functions.end(), 3), 2);
}

TEST(ColorLEDEffectsFeature, RequestFailuresPassThrough) {
    Fixture f;
    f.warm();
    f.device->set_responder({});
    std::int32_t v = 0;
    Bytes bytes;
    Leds::ZoneInfo zone;
    Leds::EffectInfo effect;
    Leds::WordQuartet quartet;
    bool flag = false;
    Byte out = 0;
    // Each entry pairs a call with the function number its request carries. SetZoneEffect and
    // SetZoneEffectByIndex share function 3.
    expect_request_failures(
        f.device, kIndex,
        {
            {"GetInfo", 0, [&] { return f.feature->GetInfo(v, v, v); }},
            {"GetZoneInfo", 1, [&] { return f.feature->GetZoneInfo(0, zone); }},
            {"GetZoneEffect", 14, [&] { return f.feature->GetZoneEffect(0, v, bytes, 0); }},
            {"GetZoneEffectInfo", 2, [&] { return f.feature->GetZoneEffectInfo(0, 0, effect); }},
            {"SetZoneEffectByIndex", 3,
             [&] { return f.feature->SetZoneEffectByIndex(0, 0, kParams, false); }},
            {"SetZoneEffect", 3, [&] { return f.feature->SetZoneEffect(0x10, 5, kParams, false); }},
            {"GetTripletById", 4,
             [&] { return f.feature->GetTripletById(1, &out, &out, &out, &out, &out); }},
            {"SetTripletById", 5, [&] { return f.feature->SetTripletById(1, 1, 1, 1); }},
            {"GetWordQuartet", 6, [&] { return f.feature->GetWordQuartet(1, 1, quartet); }},
            {"GetTwoFlags", 7, [&] { return f.feature->GetTwoFlags(flag, flag); }},
            {"SetTwoBytes", 8, [&] { return f.feature->SetTwoBytes(1, 1); }},
            {"GetZoneData", 9, [&] { return f.feature->GetZoneData(0, v, bytes); }},
            {"SendZoneIndex", 10, [&] { return f.feature->SendZoneIndex(0); }},
            {"SendByte", 11, [&] { return f.feature->SendByte(1); }},
            {"GetZoneTriplet", 12, [&] { return f.feature->GetZoneTriplet(0, v, v, v); }},
            {"SetZoneWord", 13, [&] { return f.feature->SetZoneWord(0, 1); }},
        });
}

} // namespace
} // namespace ffbtest::features
