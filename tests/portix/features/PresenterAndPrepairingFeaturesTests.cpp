// BLE Arc pre-pairing (0x1816), presenter control (0x1A00), Fn inversion
// (0x40A3) and out-of-box state (0x1805): request frames, reply decoding,
// short replies, failed requests and Fn-lock events. Expected bytes are worked
// out by hand from the wire formats.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/input/Feature1A00PresenterControl.hpp"
#include "features/input/Feature40A3FnInversion.hpp"
#include "features/power_lighting/Feature1805OOBState.hpp"
#include "features/power_lighting/Feature1816BleArcPrepairing.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Prepairing = Feature1816BleArcPrepairing;
using Presenter = Feature1A00PresenterControl;
using FnInversion = Feature40A3FnInversion;

constexpr std::uint8_t kIndex = 6;

// device is declared before feature, so it is initialized first and the feature's initializer can
// use it. Swapping the two members would make the constructor call make on a null pointer.
template <class F>
struct Fixture {
    explicit Fixture(int id) : feature(device->make<F>(id, kIndex)) {}
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<F> feature;
};

// ---- 0x1816 ----

TEST(BleArcPrepairingFeature, RequestFramesCompleteOnAnyReply) {
    // Each prepairing call returns a future and must produce exactly one frame with cache_mode 0.
    // Each case runs twice, once with an empty reply and once with a 16-byte reply, and both must
    // complete without throwing.
    struct Case {
        const char* operation;
        std::function<future<void>(Prepairing&)> call;
        Bytes frame;
    } cases[] = {
        {"SendPrepairingCommand(1, 0)", [](Prepairing& p) { return p.SendPrepairingCommand(1, 0); },
         request_frame(kIndex, 0, {0x01, 0x00})},
        {"WritePrepairingBlock1", [](Prepairing& p) { return p.WritePrepairingBlock1({0xA1}); },
         request_frame(kIndex, 1, {0xA1})},
        {"WritePrepairingBlock2",
         [](Prepairing& p) {
             return p.WritePrepairingBlock2({0xB1, 0xB2});
         },
         request_frame(kIndex, 2, {0xB1, 0xB2})},
        {"WritePrepairingBlock3 empty", [](Prepairing& p) { return p.WritePrepairingBlock3({}); },
         request_frame(kIndex, 3)},
        {"WritePrepairingBlock4 of 16 bytes",
         [](Prepairing& p) { return p.WritePrepairingBlock4(Bytes(16, 0x44)); },
         request_frame(kIndex, 4, Bytes(16, 0x44))},
        {"WritePrepairingBlock5", [](Prepairing& p) { return p.WritePrepairingBlock5({0x55}); },
         request_frame(kIndex, 5, {0x55})},
        {"SetPrepairingData(2, empty)",
         [](Prepairing& p) {
             // An empty data part sends only the id byte. The next case shows data bytes appended
             // after it.
             return p.SetPrepairingData({2, {}});
         },
         request_frame(kIndex, 6, {0x02})},
        {"SetPrepairingData(2, 10 11)",
         [](Prepairing& p) {
             return p.SetPrepairingData({2, {0x10, 0x11}});
         },
         request_frame(kIndex, 6, {0x02, 0x10, 0x11})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        for (const Bytes& reply : {Bytes{}, Bytes(16, 0x99)}) {
            Fixture<Prepairing> f(0x1816);
            f.device->script(exact_reply(reply));
            EXPECT_NO_THROW(get_in_time(c.call(*f.feature)));
            EXPECT_EQ(f.device->frames(), std::vector<Bytes>{c.frame});
            EXPECT_EQ(f.device->requests().at(0).cache_mode, 0);
        }
    }
}

// GetPrepairingData(0x07) sends function 7 with 0x07 as its argument. The first reply byte becomes
// the record id and the rest becomes its data. Data shorter than 15 bytes is zero-filled to 15;
// longer data is kept whole, so a 20-byte reply yields 19 data bytes.
TEST(BleArcPrepairingFeature, DecodesTheRecordOfAnyLength) {
    Bytes sixteen;
    for (int i = 0; i < 16; ++i) {
        sixteen.push_back(static_cast<Byte>(0x30 + i));
    }
    Bytes twenty = sixteen;
    twenty.insert(twenty.end(), {0x40, 0x41, 0x42, 0x43});
    // Expected data for reply 05 A1 A2: A1 A2 followed by 13 zeros.
    Bytes a1a2(15, 0);
    a1a2[0] = 0xA1;
    a1a2[1] = 0xA2;
    struct Case {
        const char* what;
        Bytes reply;
        PrepairingData record;
    } cases[] = {
        {"05 A1 A2: zero-filled to 15 data bytes", {0x05, 0xA1, 0xA2}, {5, a1a2}},
        {"empty", {}, {0, Bytes(15, 0)}},
        {"16 bytes", sixteen, {0x30, Bytes(sixteen.begin() + 1, sixteen.end())}},
        {"20 bytes: all of them", twenty, {0x30, Bytes(twenty.begin() + 1, twenty.end())}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture<Prepairing> f(0x1816);
        f.device->script(exact_reply(c.reply));
        EXPECT_EQ(get_in_time(f.feature->GetPrepairingData(0x07)), c.record);
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{request_frame(kIndex, 7, {0x07})});
    }
}

TEST(BleArcPrepairingFeature, FailedRequestsFailTheFuture) {
    Fixture<Prepairing> f(0x1816);
    // A device error rejects the future, so get_in_time throws PortixException.
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_THROW(get_in_time(f.feature->GetPrepairingData(1)), PortixException);
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_THROW(get_in_time(f.feature->SendPrepairingCommand(1, 0)), PortixException);

    auto device = ffbtest::features::make_device();
    auto gone = device->make<Prepairing>(0x1816, kIndex);
    // This drops the test's only reference to the device while the feature is still held. The next
    // request must fail with PortixExceptionDeviceRemoved.
    device.reset();
    EXPECT_THROW(get_in_time(gone->WritePrepairingBlock1({1})), PortixExceptionDeviceRemoved);
}

// ---- 0x1A00 ----

TEST(PresenterControlFeature, RequestFrames) {
    // These outputs are shared and aliased across cases; only the frames are checked.
    std::uint16_t word = 0;
    std::uint8_t byte = 0;
    // Presenter calls are synchronous and return bool. Both getters send a single 0x00 argument.
    // 16-bit arguments go high byte first: SetPresenterValue(0x1234, 0x56) sends 12 34 56, and the
    // nine settings arguments expand to eleven bytes.
    struct Case {
        const char* operation;
        std::function<bool(Presenter&)> call;
        Bytes frame;
    } cases[] = {
        {"GetPresenterValue", [&](Presenter& p) { return p.GetPresenterValue(&word); },
         request_frame(kIndex, 0, {0x00})},
        {"SetPresenterValue(0x1234, 0x56)",
         [](Presenter& p) { return p.SetPresenterValue(0x1234, 0x56); },
         request_frame(kIndex, 1, {0x12, 0x34, 0x56})},
        {"SetPresenterSettings(1, 2, 0x0304, 5, 0x0607, 8, 9, 10, 11)",
         [](Presenter& p) { return p.SetPresenterSettings(1, 2, 0x0304, 5, 0x0607, 8, 9, 10, 11); },
         request_frame(kIndex, 2,
                       {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B})},
        {"GetPresenterSettings",
         [&](Presenter& p) {
             return p.GetPresenterSettings(&byte, &word, &byte, &word, &byte, &byte, &byte, &byte);
         },
         request_frame(kIndex, 3, {0x00})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        Fixture<Presenter> f(0x1A00);
        f.device->script(FakeOutcome::payload({}));
        EXPECT_TRUE(c.call(*f.feature));
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{c.frame});
        EXPECT_EQ(f.device->requests().at(0).cache_mode, 0);
    }
}

// Mirrors the eight GetPresenterSettings outputs, each prefilled with 0xEE so any field the getter
// skips keeps that value. The defaulted == compares every field.
struct Settings {
    std::uint8_t a = 0xEE;
    std::uint16_t b = 0xEEEE;
    std::uint8_t c = 0xEE;
    std::uint16_t d = 0xEEEE;
    std::uint8_t e = 0xEE;
    std::uint8_t f = 0xEE;
    std::uint8_t g = 0xEE;
    std::uint8_t h = 0xEE;

    friend bool operator==(const Settings&, const Settings&) = default;
};

TEST(PresenterControlFeature, DecodesValueAndSettings) {
    Fixture<Presenter> f(0x1A00);
    std::uint16_t value = 0;
    // The value is read big-endian from two bytes. A null output is accepted, and a one-byte reply
    // fails with CommandResponseTooShort.
    f.device->script(FakeOutcome::payload({0x12, 0x34}));
    ASSERT_TRUE(f.feature->GetPresenterValue(&value));
    EXPECT_EQ(value, 0x1234);
    f.device->script(FakeOutcome::payload({0x12, 0x34}));
    EXPECT_TRUE(f.feature->GetPresenterValue(nullptr));
    f.device->script(exact_reply({0x12}));
    set_last_error_code(ErrorCode::Success);
    EXPECT_FALSE(f.feature->GetPresenterValue(&value));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);

    const Bytes ten{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
    // A ten-byte reply fills a=01, b=0203, c=04, d=0506 and e through h=07..0A. Nine bytes still
    // succeed but leave h at 0xEE. Eight bytes fail with CommandResponseTooShort and write
    // nothing, so the result equals a default Settings.
    struct Case {
        const char* what;
        Bytes reply;
        bool ok;
        Settings settings;
    } cases[] = {
        {"9 bytes: h is left",
         Bytes(ten.begin(), ten.begin() + 9),
         true,
         {0x01, 0x0203, 0x04, 0x0506, 0x07, 0x08, 0x09, 0xEE}},
        {"10 bytes", ten, true, {0x01, 0x0203, 0x04, 0x0506, 0x07, 0x08, 0x09, 0x0A}},
        {"8 bytes: nothing written", Bytes(ten.begin(), ten.begin() + 8), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Settings s;
        f.device->script(exact_reply(c.reply));
        set_last_error_code(ErrorCode::Success);
        EXPECT_EQ(f.feature->GetPresenterSettings(&s.a, &s.b, &s.c, &s.d, &s.e, &s.f, &s.g, &s.h),
                  c.ok);
        EXPECT_EQ(s, c.settings);
        EXPECT_EQ(last_error_status().code,
                  c.ok ? ErrorCode::Success : ErrorCode::CommandResponseTooShort);
    }
    // All eight outputs may be null.
    f.device->script(exact_reply(ten));
    EXPECT_TRUE(f.feature->GetPresenterSettings(nullptr, nullptr, nullptr, nullptr, nullptr,
                                                nullptr, nullptr, nullptr));

    std::uint16_t word = 0;
    std::uint8_t byte = 0;
    expect_request_failures(
        f.device, kIndex,
        {
            {"GetPresenterValue", 0, [&] { return f.feature->GetPresenterValue(&word); }},
            {"SetPresenterValue", 1, [&] { return f.feature->SetPresenterValue(1, 2); }},
            {"SetPresenterSettings", 2,
             [&] { return f.feature->SetPresenterSettings(1, 2, 3, 4, 5, 6, 7, 8, 9); }},
            {"GetPresenterSettings", 3,
             [&] {
                 return f.feature->GetPresenterSettings(&byte, &word, &byte, &word, &byte, &byte,
                                                        &byte, &byte);
             }},
        });
}

// ---- 0x40A3 ----

TEST(FnInversionFeature, GetAndSet) {
    Fixture<FnInversion> f(0x40A3);
    // The current value of s is sent as the request argument. Each later call sends whatever the
    // previous reply stored: 2, then 3, then 1 (see the frame list below).
    std::uint8_t s = 2;
    bool x = false;
    bool y = true;
    std::int32_t z = -1;
    // Expected decoding of 03 01 00 07: s=3, x=true, y=false, z=7.
    f.device->script(exact_reply({0x03, 0x01, 0x00, 0x07}));
    ASSERT_TRUE(f.feature->GetFnInversion(s, x, y, &z));
    EXPECT_EQ(s, 3);
    EXPECT_TRUE(x);
    EXPECT_FALSE(y);
    EXPECT_EQ(z, 7);
    // With a null fourth output the last byte is not stored; z keeps 7, as checked below. A byte
    // of 0x02 reads as true for y.
    f.device->script(exact_reply({0x01, 0x00, 0x02, 0xFF}));
    ASSERT_TRUE(f.feature->GetFnInversion(s, x, y, nullptr));
    EXPECT_EQ(s, 1);
    EXPECT_FALSE(x);
    EXPECT_TRUE(y);

    // A three-byte reply is too short: the getter returns false, s stays 1 and z stays 7.
    f.device->script(exact_reply({0x09, 0x09, 0x09}));
    set_last_error_code(ErrorCode::Success);
    EXPECT_FALSE(f.feature->GetFnInversion(s, x, y, &z));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(s, 1) << "nothing written";
    EXPECT_EQ(z, 7);

    // SetFnInversion accepts an all-zero reply as long as it has four bytes.
    f.device->script(exact_reply({0x00, 0x00, 0x00, 0x00}));
    EXPECT_TRUE(f.feature->SetFnInversion(0x01, 0x02));
    // Accepted by the device, but three bytes are too few.
    f.device->script(exact_reply({0x00, 0x00, 0x00}));
    set_last_error_code(ErrorCode::Success);
    EXPECT_FALSE(f.feature->SetFnInversion(0x01, 0x02));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(f.device->frames(), (std::vector<Bytes>{
                                      request_frame(kIndex, 0, {0x02}),
                                      request_frame(kIndex, 0, {0x03}),
                                      request_frame(kIndex, 0, {0x01}),
                                      request_frame(kIndex, 1, {0x01, 0x02}),
                                      request_frame(kIndex, 1, {0x01, 0x02}),
                                  }));

    expect_request_failures(
        f.device, kIndex,
        {
            {"GetFnInversion", 0, [&] { return f.feature->GetFnInversion(s, x, y, &z); }},
            {"SetFnInversion", 1, [&] { return f.feature->SetFnInversion(1, 2); }},
        });
}

// Records each F-lock callback as "a b c d" for exact comparison.
class FLockEvents : public Subscriber<IIFeature40A3FnInversion::Report> {
public:
    void onFLockChange(std::int16_t a, bool b, bool c, std::int32_t d) override {
        calls.push_back(std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c) +
                        " " + std::to_string(d));
    }
    std::vector<std::string> calls;
};

TEST(FnInversionFeature, FLockEventsOfEveryIndex) {
    // Payload FF 01 02 80 decodes as a=255 (the byte is not sign-extended), b=1, c=1 (0x02 counts
    // as true) and d=128. Event index 5 decodes the same way and ignores a fifth byte. Three bytes
    // produce no callback and CommandResponseTooShort.
    struct Case {
        const char* what;
        unsigned event;
        Bytes payload;
        std::vector<std::string> calls;
        ErrorCode code;
    } cases[] = {
        {"0: FF 01 02 80", 0, {0xFF, 0x01, 0x02, 0x80}, {"255 1 1 128"}, ErrorCode::Success},
        {"5: 00 00 00 00", 5, {0x00, 0x00, 0x00, 0x00, 0x33}, {"0 0 0 0"}, ErrorCode::Success},
        {"3 bytes", 0, {0xFF, 0x01, 0x02}, {}, ErrorCode::CommandResponseTooShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture<FnInversion> f(0x40A3);
        auto labels = std::make_shared<LabelExecutor>();
        FLockEvents seen;
        seen.subscribe(f.feature, executor(labels));
        set_last_error_code(ErrorCode::Success);
        f.feature->onFeatureReport(c.event, c.payload);
        EXPECT_EQ(seen.calls, c.calls);
        EXPECT_EQ(last_error_status().code, c.code);
        // Exactly one label is expected per recorded call, so the short payload must dispatch
        // nothing.
        EXPECT_EQ(labels->labels(),
                  std::vector<std::string>(c.calls.size(),
                                           "Feature40A3FnInversion::Report::onFLockChange"));
    }
}

// ---- 0x1805 ----

TEST(OOBStateFeature, SendsTheCommandAndReportsNothing) {
    // SetOOBState returns nothing, so its outcome shows only in the last error code. A device
    // error of 5 is reported as Vxp20NotAllowed.
    struct Case {
        const char* what;
        FakeOutcome reply;
        ErrorCode code;
    } cases[] = {
        {"answered", FakeOutcome::payload({}), ErrorCode::Success},
        {"refused", FakeOutcome::device_error(5), ErrorCode::Vxp20NotAllowed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture<Feature1805OOBState> f(0x1805);
        f.device->script(c.reply);
        f.feature->SetOOBState();
        EXPECT_EQ(last_error_status().code, c.code) << "as the request left it";
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{request_frame(kIndex, 0)});
    }
    auto device = ffbtest::features::make_device();
    auto gone = device->make<Feature1805OOBState>(0x1805, kIndex);
    // Once the device is gone, SetOOBState leaves DeviceRemoved as the last error.
    device.reset();
    gone->SetOOBState();
    EXPECT_EQ(last_error_status().code, ErrorCode::DeviceRemoved);
}

} // namespace
} // namespace ffbtest::features
