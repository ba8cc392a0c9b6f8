// Keep-alive (0x0008), property access (0x0011) and crypto identifier
// (0x0021): plain requests, a property read in chunks sized by the property's
// status, the identifier in two halves, and their events.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LastError.hpp"
#include "features/device_info/Feature0008SwitchAndKeepAlive.hpp"
#include "features/device_info/Feature0011PropertyAccess.hpp"
#include "features/device_info/Feature0021CryptoIdentifier.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// Feature indices the fixtures register each feature under. request_frame, inject_notification and
// expect_request_failures take the same value, so a frame or event only matches when both sides
// use the same constant.
constexpr std::uint8_t kKeepAliveIndex = 0x08;
constexpr std::uint8_t kPropertyIndex = 0x0B;
constexpr std::uint8_t kCryptoIndex = 0x0C;

// Builds n bytes that rise by one from first, wrapping past 0xFF through the uint8 cast;
// counting(0x10, 3) is 10 11 12. Rising runs let a splice of chunks be checked by position:
// counting(0, 16) followed by counting(16, 4) equals counting(0, 20).
Bytes counting(std::uint8_t first, std::size_t n) {
    Bytes out(n);
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<std::uint8_t>(first + i);
    }
    return out;
}

template <class F>
struct Fixture {
    // The initializer list reads device before feature is built. This works only because device is
    // declared above feature, so its default initializer runs first; swapping the two members
    // would call make through an empty pointer.
    Fixture(int id, std::uint8_t index) : feature(device->make<F>(id, index)) {}
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<F> feature;
};

// ---- 0x0008 ----

TEST(SwitchAndKeepAliveFeature, RequestFrames) {
    // One scratch output serves both out-parameters, because this test checks only the frames sent
    // and not the decoded values.
    std::uint16_t a = 0;
    // Each case gives a call, the replies scripted for it and the frames it must send. Functions
    // 0, 1 and 2 carry the three calls, and SetKeepAlive(1000) sends 1000 = 0x03E8 high byte
    // first, as 03 E8.
    expect_frames<Feature0008SwitchAndKeepAlive>(
        0x0008, kKeepAliveIndex,
        {
            {"GetKeepAliveInfo",
             [&](auto& f) { return f.GetKeepAliveInfo(&a, &a); },
             {{}},
             {request_frame(kKeepAliveIndex, 0)}},
            {"SetKeepAlive(1000)",
             [&](auto& f) { return f.SetKeepAlive(1000, &a); },
             {{}},
             {request_frame(kKeepAliveIndex, 1, {0x03, 0xE8})}},
            {"KeepAlive",
             [](auto& f) { return f.KeepAlive(); },
             {{}},
             {request_frame(kKeepAliveIndex, 2)}},
        });
}

TEST(SwitchAndKeepAliveFeature, DecodesItsReplies) {
    Fixture<Feature0008SwitchAndKeepAlive> f(0x0008, kKeepAliveIndex);
    // The two replies are consumed in call order. 01 F4 and 27 10 decode high byte first to 500
    // and 10000, and AB CD decodes to 0xABCD.
    f.device->script_payloads({{0x01, 0xF4, 0x27, 0x10}, {0xAB, 0xCD}});
    std::uint16_t first = 0, second = 0, result = 0;
    ASSERT_TRUE(f.feature->GetKeepAliveInfo(&first, &second));
    EXPECT_EQ(first, 500);
    EXPECT_EQ(second, 10000);
    ASSERT_TRUE(f.feature->SetKeepAlive(1, &result));
    EXPECT_EQ(result, 0xABCD);

    // A reply of 3 bytes cannot carry the second value.
    f.device->script(exact_reply({0x01, 0xF4, 0x27}));
    // A sentinel: after the short reply fails, first must still be 7, which shows nothing is
    // written unless the whole reply decodes.
    first = 7;
    EXPECT_FALSE(f.feature->GetKeepAliveInfo(&first, &second));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(first, 7);
}

TEST(SwitchAndKeepAliveFeature, ReportsKeepAliveTimeouts) {
    struct Probe : EventProbe<IIFeature0008SwitchAndKeepAlive::Event> {
        int timeouts = 0;
        void onKeepAliveTimeout() override { ++timeouts; }
    };
    // Two routes reach the handler: notifications injected through the fake device, and a direct
    // dispatch_report call. The label check then shows both counted calls were recorded under the
    // timeout event's label.
    Fixture<Feature0008SwitchAndKeepAlive> f(0x0008, kKeepAliveIndex);
    Probe probe;
    probe.attach(f.feature);
    f.device->inject_notification(kKeepAliveIndex, 0, {0x55});
    f.device->inject_notification(kKeepAliveIndex, 1, {});
    f.feature->dispatch_report(0, {});
    EXPECT_EQ(probe.timeouts, 2) << "event 0 whatever its payload; event 1 is not it";
    EXPECT_EQ(
        probe.labels->labels(),
        (std::vector<std::string>{"IFeature0008SwitchAndKeepAlive::Event::onKeepAliveTimeout",
                                  "IFeature0008SwitchAndKeepAlive::Event::onKeepAliveTimeout"}));
}

TEST(SwitchAndKeepAliveFeature, RequestFailuresPassThrough) {
    Fixture<Feature0008SwitchAndKeepAlive> f(0x0008, kKeepAliveIndex);
    // Each entry pairs a call with the function number whose request is made to fail, and expects
    // the call to report that failure.
    expect_request_failures(
        f.device, kKeepAliveIndex,
        {
            {"GetKeepAliveInfo", 0, [&] { return f.feature->GetKeepAliveInfo(nullptr, nullptr); }},
            {"SetKeepAlive", 1, [&] { return f.feature->SetKeepAlive(1, nullptr); }},
            {"KeepAlive", 2, [&] { return f.feature->KeepAlive(); }},
        });
}

// ---- 0x0011 ----

// Present and readable, `size` bytes.
Bytes status(std::uint16_t size, std::uint8_t flags = 0x03) {
    // The flags byte comes first, then the size high byte first, so status(20) is 03 00 14. Per
    // the decoding cases below, bit 0 marks present and bit 1 readable, so the default 0x03 sets
    // both.
    return {flags, static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
}

TEST(PropertyAccessFeature, RequestFrames) {
    bool b = false;
    std::uint16_t size = 0;
    std::vector<Byte> data;
    // SelectProperty sends the id, the 16-bit offset high byte first, and two zero bytes.
    // ReadProperty asks for the status, selects offset 0, then reads chunks until the size is
    // covered. With the 16-byte chunks scripted here, 20 bytes take two reads, and a size of 0
    // takes none, so that case stops after the select.
    expect_frames<Feature0011PropertyAccess>(
        0x0011, kPropertyIndex,
        {
            {"GetPropertyStatus(7)",
             [&](auto& f) { return f.GetPropertyStatus(7, &b, &b, &b, &size); },
             {status(1)},
             {request_frame(kPropertyIndex, 0, {0x07})}},
            {"SelectProperty(7, 0x1234)",
             [](auto& f) { return f.SelectProperty(7, 0x1234); },
             {{}},
             {request_frame(kPropertyIndex, 1, {0x07, 0x12, 0x34, 0x00, 0x00})}},
            {"ReadPropertyChunk",
             [&](auto& f) { return f.ReadPropertyChunk(&data); },
             {{}},
             {request_frame(kPropertyIndex, 2)}},
            {"ReadProperty(9) of 20 bytes",
             [&](auto& f) { return f.ReadProperty(9, &data); },
             {status(20), {}, counting(0, 16), counting(16, 16)},
             {request_frame(kPropertyIndex, 0, {0x09}),
              request_frame(kPropertyIndex, 1, {0x09, 0x00, 0x00, 0x00, 0x00}),
              request_frame(kPropertyIndex, 2), request_frame(kPropertyIndex, 2)}},
            {"ReadProperty(9) of 0 bytes",
             [&](auto& f) { return f.ReadProperty(9, &data); },
             {status(0), {}},
             {request_frame(kPropertyIndex, 0, {0x09}),
              request_frame(kPropertyIndex, 1, {0x09, 0x00, 0x00, 0x00, 0x00})}},
        });
}

TEST(PropertyAccessFeature, DecodesStatus) {
    struct Case {
        Bytes reply;
        bool blocked, readable, present;
        std::uint16_t size;
    } cases[] = {
        {{0x01, 0x00, 0x10}, false, false, true, 16},
        {{0x02, 0x01, 0x00}, false, true, false, 256},
        {{0xFC, 0xFF, 0xFE}, true, false, false, 0xFFFE},
    };
    for (const auto& c : cases) {
        // A fresh fixture per case, so no reply scripted for one case is left over for the next.
        Fixture<Feature0011PropertyAccess> f(0x0011, kPropertyIndex);
        f.device->script(FakeOutcome::payload(c.reply));
        bool blocked = false, readable = false, present = false;
        std::uint16_t size = 0;
        ASSERT_TRUE(f.feature->GetPropertyStatus(1, &blocked, &readable, &present, &size));
        EXPECT_EQ(blocked, c.blocked);
        EXPECT_EQ(readable, c.readable);
        EXPECT_EQ(present, c.present);
        EXPECT_EQ(size, c.size);
    }
}

TEST(PropertyAccessFeature, ReadsExactlyThePropertysSize) {
    Fixture<Feature0011PropertyAccess> f(0x0011, kPropertyIndex);
    f.device->script_payloads({status(20), {}, counting(0, 16), counting(16, 16)});
    // Pre-filled, so the check shows ReadProperty replaces the vector's contents instead of
    // appending. Of the 32 chunk bytes, only the 20 the status announces are kept.
    std::vector<Byte> data{1, 2, 3};
    ASSERT_TRUE(f.feature->ReadProperty(9, &data));
    EXPECT_EQ(data, counting(0, 20)) << "16 from the first chunk, 4 from the second";
}

TEST(PropertyAccessFeature, RefusesUnreadableProperties) {
    // 0x02 is readable but not present, and 0x01 is present but not readable. 0x07 sets both and
    // also bit 2, which lies inside the 0xFC mask that decodes as blocked. Each is refused from
    // the status alone, with Failure rather than a short-reply code.
    for (const std::uint8_t flags : {0x02, 0x01, 0x07}) {
        SCOPED_TRACE(static_cast<int>(flags));
        Fixture<Feature0011PropertyAccess> f(0x0011, kPropertyIndex);
        f.device->script(FakeOutcome::payload(status(4, flags)));
        std::vector<Byte> data{1};
        EXPECT_FALSE(f.feature->ReadProperty(9, &data));
        EXPECT_EQ(last_error_status().code, ErrorCode::Failure);
        EXPECT_EQ(f.device->frames().size(), 1u) << "only the status request";
        EXPECT_EQ(data, Bytes{1});
    }
}

TEST(PropertyAccessFeature, ChunksShorterThanTheirShareOfTheSizeAreRefused) {
    struct Case {
        const char* what;
        std::vector<FakeOutcome> chunks;
        Bytes kept;
    } cases[] = {
        {"a 3-byte chunk where 16 are due", {exact_reply(counting(0, 3))}, {}},
        {"a 3-byte second chunk where 4 are due",
         {FakeOutcome::payload(counting(0, 16)), exact_reply(counting(16, 3))},
         counting(0, 16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture<Feature0011PropertyAccess> f(0x0011, kPropertyIndex);
        // The status announces 20 bytes and the select gets an empty reply, so the chunk replies
        // are the only thing that differs between cases.
        f.device->script_payloads({status(20), {}});
        for (const auto& chunk : c.chunks) {
            f.device->script(chunk);
        }
        std::vector<Byte> data;
        EXPECT_FALSE(f.feature->ReadProperty(9, &data));
        EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
        // In the second case the 16 good bytes stay in data after the second chunk fails, so
        // chunks are appended as they arrive and are not rolled back.
        EXPECT_EQ(data, c.kept);
    }
}

TEST(PropertyAccessFeature, RequestFailuresPassThrough) {
    Fixture<Feature0011PropertyAccess> f(0x0011, kPropertyIndex);
    bool b = false;
    std::uint16_t size = 0;
    std::vector<Byte> data;
    // In the ReadProperty entries, the fourth element scripts the replies that succeed before the
    // failing request. Failing function 2 after status, select and one chunk hits the second chunk
    // read, because function 2 also served the first.
    expect_request_failures(
        f.device, kPropertyIndex,
        {
            {"GetPropertyStatus", 0,
             [&] { return f.feature->GetPropertyStatus(1, &b, &b, &b, &size); }},
            {"SelectProperty", 1, [&] { return f.feature->SelectProperty(1, 0); }},
            {"ReadPropertyChunk", 2, [&] { return f.feature->ReadPropertyChunk(&data); }},
            {"ReadProperty, status", 0, [&] { return f.feature->ReadProperty(1, &data); }},
            {"ReadProperty, select",
             1,
             [&] { return f.feature->ReadProperty(1, &data); },
             {status(20)}},
            {"ReadProperty, second chunk",
             2,
             [&] { return f.feature->ReadProperty(1, &data); },
             {status(20), {}, counting(0, 16)}},
        });
}

// ---- 0x0021 ----

TEST(CryptoIdentifierFeature, RequestFramesAndHalves) {
    std::vector<Byte> id;
    // GetIdentifier sends function 0 and then function 1, taking one 16-byte half from each.
    // RegenerateIdentifier is a bare function 2 request.
    expect_frames<Feature0021CryptoIdentifier>(
        0x0021, kCryptoIndex,
        {
            {"GetIdentifier",
             [&](auto& f) { return f.GetIdentifier(&id); },
             {counting(0x10, 16), counting(0x80, 16)},
             {request_frame(kCryptoIndex, 0), request_frame(kCryptoIndex, 1)}},
            {"RegenerateIdentifier",
             [](auto& f) { return f.RegenerateIdentifier(); },
             {{}},
             {request_frame(kCryptoIndex, 2)}},
        });
    // id still holds what the GetIdentifier case produced: the function 0 half followed by the
    // function 1 half, 32 bytes in all.
    Bytes expected = counting(0x10, 16);
    const Bytes second = counting(0x80, 16);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(id, expected);
}

TEST(CryptoIdentifierFeature, ShortHalvesFail) {
    Fixture<Feature0021CryptoIdentifier> f(0x0021, kCryptoIndex);
    // The first half is padded and decodes; the second is exactly 15 bytes, one short of a half.
    f.device->script(FakeOutcome::payload(counting(0, 16)));
    f.device->script(exact_reply(counting(16, 15)));
    // id starts as {9}. It ends as the first half, which shows the old contents are replaced
    // before the second request and the partial result is kept on failure.
    std::vector<Byte> id{9};
    EXPECT_FALSE(f.feature->GetIdentifier(&id));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(id, counting(0, 16)) << "the first half stays";
}

TEST(CryptoIdentifierFeature, ReportsRegenerationsOfOtherPrograms) {
    struct Probe : EventProbe<IIFeature0021CryptoIdentifier::RegenDetect> {
        std::vector<unsigned> ids;
        void onRegenerateIdentifier(unsigned int id) override { ids.push_back(id); }
    };
    Fixture<Feature0021CryptoIdentifier> f(0x0021, kCryptoIndex);
    Probe probe;
    probe.attach(f.feature);
    // Only an unexpected response on function 2 reaches the handler, which receives its third
    // argument, 5. The same response on function 0, and a plain notification on function 2, reach
    // nothing.
    f.device->inject_unexpected_response(kCryptoIndex, 2, 5, {});
    f.device->inject_unexpected_response(kCryptoIndex, 0, 6, {});
    f.device->inject_notification(kCryptoIndex, 2, {});
    EXPECT_EQ(probe.ids, std::vector<unsigned>{5});
    EXPECT_EQ(probe.labels->labels(),
              std::vector<std::string>{
                  "Feature0021CryptoIdentifier::RegenDetect::onRegenerateIdentifier"});
}

TEST(CryptoIdentifierFeature, RequestFailuresPassThrough) {
    Fixture<Feature0021CryptoIdentifier> f(0x0021, kCryptoIndex);
    std::vector<Byte> id;
    expect_request_failures(
        f.device, kCryptoIndex,
        {
            {"GetIdentifier, first half", 0, [&] { return f.feature->GetIdentifier(&id); }},
            {"GetIdentifier, second half",
             1,
             [&] { return f.feature->GetIdentifier(&id); },
             {counting(0, 16)}},
            {"RegenerateIdentifier", 2, [&] { return f.feature->RegenerateIdentifier(); }},
        });
}

} // namespace
} // namespace ffbtest::features
