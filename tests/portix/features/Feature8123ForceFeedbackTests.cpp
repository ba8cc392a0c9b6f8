// Force feedback 0x8123: the request frame of every operation and the scales of
// its effect fields, the decoding of answers and of the expired-forces
// notification, the errors of each operation, and whole effect lifetimes
// against the simulated wheel. Every expected byte is worked out by hand from
// the wire format.

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/immediate_executor.hpp"
#include "core/job_queue.hpp"
#include "core/safe_executor.hpp"
#include "features/framework/Feature.hpp"
#include "features/wheel/ForceFeedbackScales.hpp"
#include "features/wheel/interfaces/IFeature8123ForceFeedback.hpp"
#include "tests/common/BoundedThread.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/FeatureTestDevice.hpp"
#include "tests/sim/SimWheelForceFeedback.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

namespace ffbtest::features {

using portix::ErrorCode;
using portix::IFeature8123ForceFeedback;
using portix::IIFeature8123ForceFeedback;

// Feature index of the fixture's feature; it is the third byte of every expected request frame and
// the index raw_reply answers on by default.
constexpr std::uint8_t kIndex = 0x07;

// A fake wheel (software id 1) and the feature at index 7 on it.
struct ForceFeedbackFixture {
    // Each fixture owns its own fake device, so recorded requests and scripted replies never carry
    // over between cases.
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<IFeature8123ForceFeedback> feature =
        device->make<IFeature8123ForceFeedback>(0x8123, kIndex);
};

// Collects the expired-forces events; subscribed with the immediate executor,
// so an event has arrived when the report that carried it has been routed.
class ExpiredRecorder : public IIFeature8123ForceFeedback::ForceNotification {
public:
    // Appends under the lock and notifies only after releasing it, so a thread in wait_for wakes
    // to a free mutex.
    void onExpiredForces(const std::vector<unsigned>& slots) override {
        {
            std::lock_guard<std::mutex> lock(events_mutex_);
            events_.push_back(slots);
        }
        arrived_.notify_all();
    }
    // Returns a copy taken under the lock, so it can be read while events are still arriving.
    std::vector<std::vector<unsigned>> events() {
        std::lock_guard<std::mutex> lock(events_mutex_);
        return events_;
    }

    // Waits until `count` events have arrived, for at most kWaitLimit; the
    // events that did.
    std::vector<std::vector<unsigned>> wait_for(std::size_t count) {
        // On timeout it returns the events that did arrive, possibly fewer than count; callers
        // check the size themselves.
        std::unique_lock<std::mutex> lock(events_mutex_);
        wait_within_limit(arrived_, lock, [&] { return events_.size() >= count; });
        return events_;
    }

private:
    std::mutex events_mutex_; // guards events_
    // Signalled once per recorded event; wait_for rechecks the count on every wakeup.
    std::condition_variable arrived_;
    std::vector<std::vector<unsigned>> events_;
};

namespace {

using Op = std::function<bool(IFeature8123ForceFeedback&)>;

// A value the compiler cannot see through, so conversions happen at run time
// as they do for a caller's values, not folded at compile time.
float at_run_time(float value) {
    // The volatile read forces the value to be loaded at run time. Converting an out-of-range or
    // NaN float to an integer is undefined in C++, so the scale functions must clamp before
    // converting, and only run-time values exercise that path.
    volatile float hidden = value;
    return hidden;
}

// ---- scales ----

TEST(ForceFeedbackScales, FloatsAreScaledTruncatedAndClampedBeforeConversion) {
    namespace scale = portix::force_scale;
    // Infinity, NaN and 1e30 all lie beyond the range of int; each goes through at_run_time.
    const float inf = at_run_time(std::numeric_limits<float>::infinity());
    const float nan = at_run_time(std::numeric_limits<float>::quiet_NaN());
    const float huge = at_run_time(1e30F);
    // Worked scales: signed16 multiplies by 32767, truncates toward zero and clamps to
    // -32768..32767, so 0.5 gives 16383 (0x3FFF), -0.5 gives -16383 (0xC001), -1.0 gives 0x8001
    // and -2.0 clamps to 0x8000. unsigned16 uses the same 32767 step, so 2.0 gives 0xFFFE and 3.0
    // clamps to 0xFFFF. byte uses 255 (0.5 gives 127) and gain uses 65535 (0.5 gives 0x7FFF).
    // Negatives clamp to 0 in the unsigned scales, and NaN gives 0 in all four.
    struct Case {
        const char* what;
        unsigned got;
        unsigned expected;
    } cases[] = {
        {"signed 1.0", scale::signed16(1.0F), 0x7FFF},
        {"signed -1.0", scale::signed16(-1.0F), 0x8001},
        {"signed 2.0 clamps", scale::signed16(2.0F), 0x7FFF},
        {"signed -2.0 clamps", scale::signed16(-2.0F), 0x8000},
        {"signed 0.5 truncates", scale::signed16(0.5F), 0x3FFF},
        {"signed -0.5 truncates toward zero", scale::signed16(-0.5F), 0xC001},
        {"unsigned 1.0 is not the top", scale::unsigned16(1.0F), 0x7FFF},
        {"unsigned 2.0", scale::unsigned16(2.0F), 0xFFFE},
        {"unsigned 3.0 clamps", scale::unsigned16(3.0F), 0xFFFF},
        {"unsigned negative", scale::unsigned16(-0.25F), 0},
        {"byte 1.0", scale::byte(1.0F), 255},
        {"byte 0.5", scale::byte(0.5F), 127},
        {"byte negative", scale::byte(-1.0F), 0},
        {"byte 2.0", scale::byte(2.0F), 255},
        {"gain 1.0", scale::gain(1.0F), 0xFFFF},
        {"gain 0.5", scale::gain(0.5F), 0x7FFF},
        // Beyond the range of an int: clamped, not converted out of range.
        {"signed huge", scale::signed16(huge), 0x7FFF},
        {"signed huge negative", scale::signed16(-huge), 0x8000},
        {"signed infinity", scale::signed16(inf), 0x7FFF},
        {"signed minus infinity", scale::signed16(-inf), 0x8000},
        {"unsigned huge", scale::unsigned16(huge), 0xFFFF},
        {"byte huge", scale::byte(huge), 255},
        {"gain infinity", scale::gain(inf), 0xFFFF},
        {"signed NaN", scale::signed16(nan), 0},
        {"unsigned NaN", scale::unsigned16(nan), 0},
        {"byte NaN", scale::byte(nan), 0},
        {"gain NaN", scale::gain(nan), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.expected);
    }
}

// ---- request frames ----

TEST(Feature8123ForceFeedback, RequestFrames) {
    // Frame layout: byte 0 is 0x10 for a short report or 0x11 for a long one, byte 1 is 0xFF, byte
    // 2 is the feature index, and byte 3 holds the function in its high nibble with software id 1
    // below. Functions: getInfo 0, resetAllForces 1, downloads 2, setForceState 3, destroyForce 4,
    // getAperture 5, setAperture 6, getGains 7, setGains 8.
    struct Case {
        const char* what;
        Op op;
        Bytes frame;
    } cases[] = {
        {"getInfo", [](auto& f) { return f.getInfo(nullptr, nullptr); }, {0x10, 0xFF, 0x07, 0x01}},
        {"resetAllForces", [](auto& f) { return f.resetAllForces(); }, {0x10, 0xFF, 0x07, 0x11}},
        {"constant force into a new slot, playing",
         [](auto& f) {
             // After 0x21 come slot 0x00 and 0x80 (play in bit 7, options in bits 4 to 6, type in
             // bits 0 to 3). Then duration 1000 = 0x03E8, 16 = 0x0010, 1.0 as signed16 0x7FFF, 0.5
             // as byte 0x7F, 300 = 0x012C, 1.0 as byte 0xFF, and 70000 = 0x11170 cut to 0x1170.
             int slot = 0;
             return f.downloadConstantForce(&slot, 0, 0, true, 1000, 16, 1.0F, 0.5F, 300, 1.0F,
                                            70000);
         },
         {0x11, 0xFF, 0x07, 0x21, 0x00, 0x80, 0x03, 0xE8, 0x00, 0x10,
          0x7F, 0xFF, 0x7F, 0x01, 0x2C, 0xFF, 0x11, 0x70, 0x00, 0x00}},
        {"periodic force replacing slot 5, options 7, clamped fields",
         [](auto& f) {
             // 0x72 is type 2 with options 7 and play off. Then come 0 and 0, -1.0 as 0x8001, 0.5
             // as 0x3FFF, 100 = 0x0064, -2.0 clamped to 0x8000, -0.5 as byte 0, 0x0102, 2.0 as
             // byte 0xFF, 0xFFFF, and 2.0 as unsigned16 0xFFFE.
             int slot = 5;
             return f.downloadPeriodicForce(&slot, 2, 7, false, 0, 0, -1.0F, 0.5F, 100, -2.0F,
                                            -0.5F, 0x0102, 2.0F, 0xFFFF, 2.0F);
         },
         {0x11, 0xFF, 0x07, 0x21, 0x05, 0x72, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x3F,
          0xFF, 0x00, 0x64, 0x80, 0x00, 0x00, 0x01, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0xFE}},
        {"condition force, negative side first",
         [](auto& f) {
             // 0x87 is play with type 7. After 0x1234 and 5, the six floats come out as 0x7FFF,
             // 0x8001, 0x0000 and 0x3FFF, then 2.0 clamped to 0x7FFF and 3.0 clamped to 0xFFFF.
             int slot = 3;
             return f.downloadConditionForce(&slot, 7, 0, true, 0x1234, 5, 1.0F, -1.0F, 0.0F, 0.5F,
                                             2.0F, 3.0F);
         },
         {0x11, 0xFF, 0x07, 0x21, 0x03, 0x87, 0x12, 0x34, 0x00, 0x05, 0x7F,
          0xFF, 0x80, 0x01, 0x00, 0x00, 0x3F, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF}},
        {"ramp force",
         [](auto& f) {
             // 0x8A is play with type 10. Then 500 = 0x01F4, 0, -1.0 and 1.0 as 0x8001 and 0x7FFF,
             // the next 1.0 as byte 0xFF, 10, 0.0 as byte 0, and 20 = 0x0014.
             int slot = 0;
             return f.downloadRampForce(&slot, 10, 0, true, 500, 0, -1.0F, 1.0F, 1.0F, 10, 0.0F,
                                        20);
         },
         {0x11, 0xFF, 0x07, 0x21, 0x00, 0x8A, 0x01, 0xF4, 0x00, 0x00, 0x80,
          0x01, 0x7F, 0xFF, 0xFF, 0x00, 0x0A, 0x00, 0x00, 0x14, 0x00, 0x00}},
        {"type and options cut to their bits, slot to its byte",
         [](auto& f) {
             // Slot 0x104 keeps its low byte 0x04. Type 0x1F and options 0x0F keep 4 and 3 bits,
             // giving 0x0F | 0x70 = 0x7F. -1 and 0x10002 keep their low 16 bits, 0xFFFF and
             // 0x0002.
             int slot = 0x104;
             return f.downloadConstantForce(&slot, 0x1F, 0x0F, false, -1, 0x10002, 0.0F, 0.0F, 0,
                                            0.0F, 0);
         },
         {0x11, 0xFF, 0x07, 0x21, 0x04, 0x7F, 0xFF, 0xFF, 0x00, 0x02,
          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"setForceState",
         [](auto& f) { return f.setForceState(5, 2); },
         {0x10, 0xFF, 0x07, 0x31, 0x05, 0x02}},
        {"setForceState low bytes",
         [](auto& f) { return f.setForceState(0x105, 0x203); },
         {0x10, 0xFF, 0x07, 0x31, 0x05, 0x03}},
        {"destroyForce", [](auto& f) { return f.destroyForce(9); }, {0x10, 0xFF, 0x07, 0x41, 0x09}},
        {"getAperture", [](auto& f) { return f.getAperture(nullptr); }, {0x10, 0xFF, 0x07, 0x51}},
        {"setAperture 900",
         [](auto& f) { return f.setAperture(900); },
         {0x10, 0xFF, 0x07, 0x61, 0x03, 0x84}},
        {"setAperture low 16 bits",
         [](auto& f) { return f.setAperture(0x12345); },
         {0x10, 0xFF, 0x07, 0x61, 0x23, 0x45}},
        {"getGains",
         [](auto& f) { return f.getGains(nullptr, nullptr); },
         {0x10, 0xFF, 0x07, 0x71}},
        {"setGains full",
         [](auto& f) { return f.setGains(1.0F, 0.0F); },
         {0x11, 0xFF, 0x07, 0x81, 0xFF, 0xFF, 0x00, 0x00}},
        {"setGains half",
         [](auto& f) { return f.setGains(0.5F, 0.0F); },
         {0x11, 0xFF, 0x07, 0x81, 0x7F, 0xFF, 0x00, 0x00}},
        {"setGains clamped",
         [](auto& f) { return f.setGains(-1.0F, 2.0F); },
         {0x11, 0xFF, 0x07, 0x81, 0x00, 0x00, 0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForceFeedbackFixture fx;
        ASSERT_TRUE(fx.feature);
        // A one-byte scripted answer lets every operation here succeed; only the frame sent is
        // under test.
        fx.device->script(FakeOutcome::payload({0x01}));
        EXPECT_TRUE(c.op(*fx.feature));
        ASSERT_EQ(fx.device->requests().size(), 1u);
        EXPECT_EQ(fx.device->requests()[0].frame, c.frame);
        // Every force feedback request here goes out with cache mode 0.
        EXPECT_EQ(fx.device->requests()[0].cache_mode, 0);
    }
}

// ---- answers ----

TEST(Feature8123ForceFeedback, AnswerDecoding) {
    // Answers are decoded big-endian and unsigned: getInfo bytes 0x12 and 0xFE widen to 18 and
    // 254, and aperture 0xFFFF is 65535, not -1. Gains are divided by 65535, so 0x7FFF is
    // 32767/65535 = 0.499992 and 0x8000 is 32768/65535 = 0.500008. A download's first answer byte
    // becomes the slot, even when replacing slot 5 and the wheel answers 7.
    struct Case {
        const char* what;
        Bytes answer;
        std::function<std::string(IFeature8123ForceFeedback&)> read;
        std::string expected;
    } cases[] = {
        {"getInfo widens both bytes",
         {0x12, 0xFE},
         [](auto& f) {
             int a = -1, b = -1;
             return f.getInfo(&a, &b) ? std::to_string(a) + "," + std::to_string(b) : "failed";
         },
         "18,254"},
        {"a download into a new slot takes the wheel's slot",
         {0x05},
         [](auto& f) {
             int slot = 0;
             return f.downloadConstantForce(&slot, 0, 0, false, 0, 0, 0, 0, 0, 0, 0)
                        ? std::to_string(slot)
                        : "failed";
         },
         "5"},
        {"a replacing download writes back what the wheel answers",
         {0x07},
         [](auto& f) {
             int slot = 5;
             return f.downloadRampForce(&slot, 10, 0, false, 0, 0, 0, 0, 0, 0, 0, 0)
                        ? std::to_string(slot)
                        : "failed";
         },
         "7"},
        {"getAperture big-endian",
         {0x03, 0x84},
         [](auto& f) {
             int a = -1;
             return f.getAperture(&a) ? std::to_string(a) : "failed";
         },
         "900"},
        {"getAperture is unsigned",
         {0xFF, 0xFF},
         [](auto& f) {
             int a = -1;
             return f.getAperture(&a) ? std::to_string(a) : "failed";
         },
         "65535"},
        {"getGains full and none",
         {0xFF, 0xFF, 0x00, 0x00},
         [](auto& f) {
             float a = -1, b = -1;
             return f.getGains(&a, &b) ? std::to_string(a) + "," + std::to_string(b) : "failed";
         },
         "1.000000,0.000000"},
        {"getGains halves",
         {0x7F, 0xFF, 0x80, 0x00},
         [](auto& f) {
             float a = -1, b = -1;
             return f.getGains(&a, &b) ? std::to_string(a) + "," + std::to_string(b) : "failed";
         },
         "0.499992,0.500008"},
        {"null outputs are skipped",
         {0x01, 0x02, 0x03, 0x04},
         [](auto& f) {
             return f.getInfo(nullptr, nullptr) && f.getAperture(nullptr) &&
                            f.getGains(nullptr, nullptr)
                        ? "ok"
                        : "failed";
         },
         "ok"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForceFeedbackFixture fx;
        // Three answers are queued because the null-outputs case makes three calls; the other
        // cases use one.
        for (int i = 0; i < 3; ++i) {
            fx.device->script(FakeOutcome::payload(c.answer));
        }
        EXPECT_EQ(c.read(*fx.feature), c.expected);
    }
}

// The payload is a count byte and that many slot bytes. Bytes past the count are ignored, slots
// are read unsigned, and the event index does not matter. A count above the 15 slot bytes a report
// holds produces no event at all, not a truncated one.
TEST(Feature8123ForceFeedback, ExpiredForcesNotification) {
    struct Case {
        const char* what;
        std::uint8_t event;
        Bytes payload;
        std::vector<std::vector<unsigned>> expected;
    } cases[] = {
        {"two slots", 0, {0x02, 0x05, 0x09, 0x00}, {{5, 9}}},
        {"no slot", 0, {0x00}, {{}}},
        {"slot bytes are not sign-extended", 0, {0x01, 0xFE}, {{254}}},
        {"any event index", 3, {0x01, 0x04}, {{4}}},
        {"as many slots as the report carries",
         0,
         {0x0F, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}}},
        // A count beyond the 15 slot bytes of the report is dropped whole.
        {"count beyond the report", 0, {0x10, 1, 2, 3}, {}},
        {"count of 255", 0, {0xFF, 1, 2, 3}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForceFeedbackFixture fx;
        ExpiredRecorder recorder;
        // The immediate executor runs the handler while the notification is routed, so events()
        // right after the injection already sees it.
        fx.feature->subscribe(&recorder, portix::safe_executor(portix::immediate_executor()));
        fx.device->inject_notification(kIndex, c.event, c.payload);
        EXPECT_EQ(recorder.events(), c.expected);
        // Unsubscribed here because the recorder, declared after the fixture, is destroyed before
        // the feature.
        fx.feature->unsubscribe(&recorder);
    }
}

// dispatch_report hands the payload to the feature as given, with no padding. Count 0x03 over two
// slot bytes is dropped, 0x02 over the same two gives 5 and 9, and a lone count or an empty
// payload gives nothing.
TEST(Feature8123ForceFeedback, NotificationCountIsCheckedAgainstTheDeliveredPayload) {
    // Payloads shorter than a padded report, as a transport that delivers the
    // report's own length would: the count must not reach past them.
    struct Case {
        const char* what;
        Bytes payload;
        std::vector<std::vector<unsigned>> expected;
    } cases[] = {
        {"count one past the end", {0x03, 0x05, 0x09}, {}},
        {"count exactly the rest", {0x02, 0x05, 0x09}, {{5, 9}}},
        {"count only", {0x01}, {}},
        {"empty payload", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ForceFeedbackFixture fx;
        ExpiredRecorder recorder;
        fx.feature->subscribe(&recorder, portix::safe_executor(portix::immediate_executor()));
        // Cast to the Feature base to call dispatch_report on it.
        std::dynamic_pointer_cast<portix::Feature>(fx.feature)->dispatch_report(0, c.payload);
        EXPECT_EQ(recorder.events(), c.expected);
        fx.feature->unsubscribe(&recorder);
    }
}

// ---- errors ----

// The operations with the least answer each needs, and whether a reply of
// three payload bytes (a short report) is enough.
struct OpCase {
    const char* what;
    Op op;
    // The fewest payload bytes the operation's answer needs: 1 for downloads (the slot byte), 2
    // for getInfo and getAperture, 4 for getGains, 16 (a whole long report) for setForceState and
    // destroyForce, and 0 where any accepted answer will do.
    std::size_t needs;
};

// One call per operation with plain arguments; each download gets a local slot, so its pointer is
// never null, since a null slot sends nothing.
std::vector<OpCase> every_operation() {
    return {
        {"getInfo", [](auto& f) { return f.getInfo(nullptr, nullptr); }, 2},
        {"resetAllForces", [](auto& f) { return f.resetAllForces(); }, 1},
        {"downloadConstantForce",
         [](auto& f) {
             int slot = 0;
             return f.downloadConstantForce(&slot, 0, 0, false, 0, 0, 0, 0, 0, 0, 0);
         },
         1},
        {"downloadPeriodicForce",
         [](auto& f) {
             int slot = 0;
             return f.downloadPeriodicForce(&slot, 1, 0, false, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
         },
         1},
        {"downloadConditionForce",
         [](auto& f) {
             int slot = 0;
             return f.downloadConditionForce(&slot, 6, 0, false, 0, 0, 0, 0, 0, 0, 0, 0);
         },
         1},
        {"downloadRampForce",
         [](auto& f) {
             int slot = 0;
             return f.downloadRampForce(&slot, 10, 0, false, 0, 0, 0, 0, 0, 0, 0, 0);
         },
         1},
        {"setForceState", [](auto& f) { return f.setForceState(1, 2); }, 16},
        {"destroyForce", [](auto& f) { return f.destroyForce(1); }, 16},
        {"getAperture", [](auto& f) { return f.getAperture(nullptr); }, 2},
        {"setAperture", [](auto& f) { return f.setAperture(900); }, 0},
        {"getGains", [](auto& f) { return f.getGains(nullptr, nullptr); }, 4},
        {"setGains", [](auto& f) { return f.setGains(1.0F, 0.0F); }, 0},
    };
}

// A raw reply of exactly `length` payload bytes to the request at index 7,
// function `function`, software id 1.
Bytes raw_reply(std::uint8_t function, std::size_t length, std::uint8_t index = kIndex) {
    // The report id follows the frame length. A short report holds 3 payload bytes, so length 3
    // gives a 7-byte 0x10 frame and length 4 gives an 8-byte 0x11 frame. Byte 3 echoes the
    // function with software id 1, so the feature takes the frame as the answer to its own
    // request.
    Bytes frame{static_cast<std::uint8_t>(length + 4 > 7 ? 0x11 : 0x10), 0xFF, index,
                static_cast<std::uint8_t>(function << 4 | 1)};
    // Every payload byte is 0x01.
    frame.resize(4 + length, 0x01);
    return frame;
}

// The function number sits in the high nibble of byte 3, as raw_reply writes it.
std::uint8_t function_of(const Bytes& frame) {
    return static_cast<std::uint8_t>(frame[3] >> 4);
}

// For each operation and each length from 3 to 16, the call succeeds exactly when the length
// reaches needs. For example, getGains fails at 3 and passes from 4, and setForceState fails up to
// 15. The last error is primed with WrongType, so both Success and CommandResponseTooShort must be
// written by the call itself.
TEST(Feature8123ForceFeedback, AnswerShorterThanTheOperationNeeds) {
    for (const auto& c : every_operation()) {
        // The base accepts no payload under 3 bytes; above that, each length up
        // to 16 either suffices for the operation or fails it as too short.
        for (std::size_t length = 3; length <= 16; ++length) {
            SCOPED_TRACE(std::string(c.what) + " with " + std::to_string(length) + " bytes");
            ForceFeedbackFixture fx;
            // Each request is answered with a reply of this length for the function it asked.
            fx.device->set_responder([length](const RecordedRequest& r) {
                return FakeOutcome::frame(raw_reply(function_of(r.frame), length));
            });
            portix::set_last_error_code(ErrorCode::WrongType);
            const bool ok = c.op(*fx.feature);
            EXPECT_EQ(ok, length >= c.needs);
            EXPECT_EQ(portix::last_error_status().code,
                      ok ? ErrorCode::Success : ErrorCode::CommandResponseTooShort);
        }
    }
}

// The asynchronous forms for callers that do not wait: the same frame as the
// waiting form, and the same outcome for answers long enough or too short.
TEST(Feature8123ForceFeedback, AsynchronousFormsSendAndDecodeAsTheWaitingOnes) {
    using Outcome = std::function<std::string(IFeature8123ForceFeedback&)>;
    // Runs the waiting form on slot 4 and reports the slot it leaves behind, or the last error
    // code if it fails.
    const auto waited = [](std::function<bool(IFeature8123ForceFeedback&, int&)> op) {
        return [op](IFeature8123ForceFeedback& f) {
            int slot = 4;
            return op(f, slot) ? "slot " + std::to_string(slot)
                               : "failed " + std::to_string(int(portix::last_error_status().code));
        };
    };
    // Runs the asynchronous form and waits on its result. A void result, which is setForceState's,
    // reports slot 4 to match the waiting form, which leaves the slot as given. A failure arrives
    // as a PortixException, and its status code is compared with the waiting form's last error.
    const auto not_waited = [](auto op) {
        return [op](IFeature8123ForceFeedback& f) -> std::string {
            try {
                auto answer = op(f);
                if constexpr (std::is_void_v<decltype(answer.get())>) {
                    get_in_time(answer);
                    return "slot 4";
                } else {
                    return "slot " + std::to_string(get_in_time(answer));
                }
            } catch (const portix::PortixException& e) {
                return "failed " + std::to_string(int(e.status().code));
            }
        };
    };
    struct Case {
        const char* what;
        Outcome wait;
        Outcome send;
    } cases[] = {
        {"constant", waited([](auto& f, int& slot) {
             return f.downloadConstantForce(&slot, 0, 0, true, 1000, 16, 1.0F, 0.5F, 300, 1.0F,
                                            70000);
         }),
         not_waited([](auto& f) {
             return f.downloadConstantForceAsync(4, 0, 0, true, 1000, 16, 1.0F, 0.5F, 300, 1.0F,
                                                 70000);
         })},
        {"periodic", waited([](auto& f, int& slot) {
             return f.downloadPeriodicForce(&slot, 2, 7, false, 0, 0, -1.0F, 0.5F, 100, -2.0F,
                                            -0.5F, 0x0102, 2.0F, 0xFFFF, 2.0F);
         }),
         not_waited([](auto& f) {
             return f.downloadPeriodicForceAsync(4, 2, 7, false, 0, 0, -1.0F, 0.5F, 100, -2.0F,
                                                 -0.5F, 0x0102, 2.0F, 0xFFFF, 2.0F);
         })},
        {"condition", waited([](auto& f, int& slot) {
             return f.downloadConditionForce(&slot, 7, 0, true, 0x1234, 5, 1.0F, -1.0F, 0.0F, 0.5F,
                                             2.0F, 3.0F);
         }),
         not_waited([](auto& f) {
             return f.downloadConditionForceAsync(4, 7, 0, true, 0x1234, 5, 1.0F, -1.0F, 0.0F, 0.5F,
                                                  2.0F, 3.0F);
         })},
        {"ramp", waited([](auto& f, int& slot) {
             return f.downloadRampForce(&slot, 10, 0, true, 500, 0, -1.0F, 1.0F, 1.0F, 10, 0.0F,
                                        20);
         }),
         not_waited([](auto& f) {
             return f.downloadRampForceAsync(4, 10, 0, true, 500, 0, -1.0F, 1.0F, 1.0F, 10, 0.0F,
                                             20);
         })},
        {"state", waited([](auto& f, int& slot) { return f.setForceState(slot, 2); }),
         not_waited([](auto& f) { return f.setForceStateAsync(4, 2); })},
    };
    for (const auto& c : cases) {
        // Lengths 3 and 15 are enough for downloads but too short for setForceState, which needs
        // 16, so both success and failure are compared across the two forms.
        for (const std::size_t length : {3u, 15u, 16u}) {
            SCOPED_TRACE(std::string(c.what) + " answered with " + std::to_string(length) +
                         " bytes");
            std::string outcomes[2];
            Bytes frames[2];
            for (int form = 0; form < 2; ++form) {
                ForceFeedbackFixture fx;
                fx.device->set_responder([length](const RecordedRequest& r) {
                    // The wheel's slot is the first payload byte.
                    auto reply = raw_reply(function_of(r.frame), length);
                    // Answering slot 6 tells a written-back download slot apart from the 4 both
                    // forms start with.
                    reply[4] = 0x06;
                    return FakeOutcome::frame(reply);
                });
                outcomes[form] = form == 0 ? c.wait(*fx.feature) : c.send(*fx.feature);
                ASSERT_EQ(fx.device->requests().size(), 1u);
                frames[form] = fx.device->requests()[0].frame;
            }
            // Both forms must send byte-identical frames.
            EXPECT_EQ(frames[1], frames[0]);
            // A state change keeps the caller's slot; the waiting form writes
            // nothing back for it.
            EXPECT_EQ(outcomes[1], outcomes[0]);
        }
    }
}

// Three failures in turn: device error 5 is reported as Vxp20NotAllowed, a full-length answer on
// index 8 instead of 7 is reported as Failure, and a transport NoResponse passes through
// unchanged.
TEST(Feature8123ForceFeedback, DeviceErrorAndWrongFeatureIndexFailEveryOperation) {
    for (const auto& c : every_operation()) {
        SCOPED_TRACE(c.what);
        {
            ForceFeedbackFixture fx;
            fx.device->script(FakeOutcome::device_error(5));
            EXPECT_FALSE(c.op(*fx.feature));
            EXPECT_EQ(portix::last_error_status().code, ErrorCode::Vxp20NotAllowed);
        }
        {
            ForceFeedbackFixture fx;
            fx.device->set_responder([](const RecordedRequest& r) {
                return FakeOutcome::frame(raw_reply(function_of(r.frame), 16, kIndex + 1));
            });
            EXPECT_FALSE(c.op(*fx.feature));
            EXPECT_EQ(portix::last_error_status().code, ErrorCode::Failure);
        }
        {
            ForceFeedbackFixture fx;
            fx.device->script(FakeOutcome::failure(ErrorCode::NoResponse));
            EXPECT_FALSE(c.op(*fx.feature));
            EXPECT_EQ(portix::last_error_status().code, ErrorCode::NoResponse);
        }
    }
}

TEST(Feature8123ForceFeedback, FailedCallsLeaveOutputsUntouched) {
    ForceFeedbackFixture fx;
    // Every request fails with device error 2, so none of the outputs below may be written; -1 and
    // slot 4 serve as sentinels.
    fx.device->set_responder([](const RecordedRequest&) { return FakeOutcome::device_error(2); });
    int first = -1, second = -1, aperture = -1, slot = 4;
    float gain_first = -1, gain_second = -1;
    EXPECT_FALSE(fx.feature->getInfo(&first, &second));
    EXPECT_FALSE(fx.feature->getAperture(&aperture));
    EXPECT_FALSE(fx.feature->getGains(&gain_first, &gain_second));
    EXPECT_FALSE(fx.feature->downloadConstantForce(&slot, 0, 0, false, 0, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(first, -1);
    EXPECT_EQ(second, -1);
    EXPECT_EQ(aperture, -1);
    EXPECT_EQ(gain_first, -1);
    EXPECT_EQ(gain_second, -1);
    EXPECT_EQ(slot, 4);
}

// A null slot pointer is refused before anything is sent, for each download type, and the last
// error still reads the WrongType it was primed with.
TEST(Feature8123ForceFeedback, DownloadWithoutSlotSendsNothing) {
    ForceFeedbackFixture fx;
    portix::set_last_error_code(ErrorCode::WrongType);
    EXPECT_FALSE(fx.feature->downloadConstantForce(nullptr, 0, 0, true, 0, 0, 1, 1, 0, 1, 0));
    EXPECT_FALSE(
        fx.feature->downloadPeriodicForce(nullptr, 1, 0, true, 0, 0, 1, 0, 10, 0, 0, 0, 0, 0, 0));
    EXPECT_FALSE(fx.feature->downloadConditionForce(nullptr, 6, 0, true, 0, 0, 1, 1, 0, 0, 1, 1));
    EXPECT_FALSE(fx.feature->downloadRampForce(nullptr, 10, 0, true, 0, 0, 0, 1, 0, 0, 0, 0));
    EXPECT_TRUE(fx.device->requests().empty());
    EXPECT_EQ(portix::last_error_status().code, ErrorCode::WrongType);
}

// The device is closed and its last reference here is dropped while the feature lives on; a
// request then fails with DeviceRemoved.
TEST(Feature8123ForceFeedback, DeviceGoneFailsWithDeviceRemoved) {
    auto device = ffbtest::features::make_device();
    auto feature = device->make<IFeature8123ForceFeedback>(0x8123, kIndex);
    device->close();
    device.reset();
    int aperture = -1;
    EXPECT_FALSE(feature->getAperture(&aperture));
    EXPECT_EQ(portix::last_error_status().code, ErrorCode::DeviceRemoved);
}

// ---- against the simulated wheel ----

struct SimulatedWheel {
    // Builds a simulated device with a force feedback table of the given number of slots, routes
    // the fake device's requests to it, and creates the feature at the index the simulation
    // reports, so requests are answered by the simulation rather than by scripts.
    explicit SimulatedWheel(std::uint8_t slots = 4,
                            std::shared_ptr<FakeDevice> on = ffbtest::features::make_device())
        : device(std::move(on)) {
        SimWheelForceFeedback::Options options;
        options.slot_count = slots;
        wheel = install_wheel_force_feedback(*simulated, options);
        device->forward_to(simulated);
        feature = device->make<IFeature8123ForceFeedback>(0x8123, wheel->feature_index());
    }

    // A constant effect of duration 2000 whose 0.75 is sent as signed16 0x5FFF; play decides
    // whether it starts on download.
    bool download_constant(int* slot, bool play) {
        return feature->downloadConstantForce(slot, 0, 0, play, 2000, 0, 0.75F, 0, 0, 0, 0);
    }

    std::shared_ptr<SimulatedVxpDevice> simulated = std::make_shared<SimulatedVxpDevice>();
    std::shared_ptr<SimWheelForceFeedback> wheel;
    std::shared_ptr<FakeDevice> device;
    std::shared_ptr<IFeature8123ForceFeedback> feature;
};

// Slots are handed out from 1. A download without play is stored in state 1 and one with play in
// state 2, and setForceState moves the effect between them. The periodic record's 22 bytes match
// the 22 payload bytes of its request. Once destroyed, the slot is unknown to the wheel: a second
// destroy fails with Vxp20InvalidArgument, and setForceState on it fails too.
TEST(Feature8123ForceFeedbackWheel, EffectIsDownloadedStartedStoppedAndDestroyed) {
    SimulatedWheel w;
    int slot = 0;
    ASSERT_TRUE(w.download_constant(&slot, false));
    EXPECT_EQ(slot, 1);
    auto stored = w.wheel->effect(1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, 0);
    EXPECT_EQ(stored->duration, 2000);
    EXPECT_EQ(stored->state, 1);
    ASSERT_GE(stored->record.size(), 8u);
    EXPECT_EQ(stored->record[6], 0x5F); // 0.75 * 32767 = 24575 = 0x5FFF
    EXPECT_EQ(stored->record[7], 0xFF);

    ASSERT_TRUE(w.feature->setForceState(slot, 2));
    stored = w.wheel->effect(1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->state, 2);
    ASSERT_TRUE(w.feature->setForceState(slot, 1));
    stored = w.wheel->effect(1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->state, 1);

    // Replacing the effect keeps its slot; every record type travels whole.
    ASSERT_TRUE(
        w.feature->downloadPeriodicForce(&slot, 3, 0, true, 0, 0, 1.0F, 0, 50, 0, 0, 0, 0, 0, 0));
    EXPECT_EQ(slot, 1);
    stored = w.wheel->effect(1);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->type, 3);
    EXPECT_EQ(stored->state, 2); // started on download
    EXPECT_EQ(stored->record.size(), 22u);

    ASSERT_TRUE(w.feature->destroyForce(slot));
    EXPECT_FALSE(w.wheel->effect(1));
    // The wheel refuses a slot it does not hold.
    EXPECT_FALSE(w.feature->destroyForce(slot));
    EXPECT_EQ(portix::last_error_status().code, ErrorCode::Vxp20InvalidArgument);
    EXPECT_FALSE(w.feature->setForceState(slot, 2));
}

// With a table of two slots, the third download is refused with Vxp20OutOfRange and leaves its
// slot variable at 0. Destroying slot 1 frees it for the next download, and resetAllForces empties
// the table, so numbering starts again at 1.
TEST(Feature8123ForceFeedbackWheel, FullTableRefusesANewEffectUntilResetOrDestroy) {
    SimulatedWheel w(2);
    int first = 0, second = 0, third = 0;
    ASSERT_TRUE(w.download_constant(&first, true));
    ASSERT_TRUE(w.feature->downloadConditionForce(&second, 6, 0, false, 0, 0, 1, 1, 0, 0, 1, 1));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);

    EXPECT_FALSE(w.feature->downloadRampForce(&third, 10, 0, false, 0, 0, 0, 1, 0, 0, 0, 0));
    EXPECT_EQ(portix::last_error_status().code, ErrorCode::Vxp20OutOfRange);
    EXPECT_EQ(third, 0); // a refused download leaves the caller's slot alone

    ASSERT_TRUE(w.feature->destroyForce(first));
    ASSERT_TRUE(w.download_constant(&third, false));
    EXPECT_EQ(third, 1);

    ASSERT_TRUE(w.feature->resetAllForces());
    EXPECT_TRUE(w.wheel->stored_slots().empty());
    EXPECT_EQ(w.wheel->resets(), 1);
    int after = 0;
    ASSERT_TRUE(w.download_constant(&after, false));
    EXPECT_EQ(after, 1);
}

// The simulation starts with aperture 900. setGains(0.5) stores 0x7FFF, which reads back as
// 32767/65535, not exactly 0.5.
TEST(Feature8123ForceFeedbackWheel, GainsAndApertureRoundTrip) {
    SimulatedWheel w;
    int aperture = 0;
    ASSERT_TRUE(w.feature->getAperture(&aperture));
    EXPECT_EQ(aperture, 900);
    ASSERT_TRUE(w.feature->setAperture(540));
    EXPECT_EQ(w.wheel->aperture(), 540);
    ASSERT_TRUE(w.feature->getAperture(&aperture));
    EXPECT_EQ(aperture, 540);

    ASSERT_TRUE(w.feature->setGains(0.5F, 0.0F));
    EXPECT_EQ(w.wheel->gain_first(), 0x7FFF);
    EXPECT_EQ(w.wheel->gain_second(), 0);
    float first = -1, second = -1;
    ASSERT_TRUE(w.feature->getGains(&first, &second));
    EXPECT_FLOAT_EQ(first, 32767.0F / 65535.0F);
    EXPECT_EQ(second, 0.0F);
}

// Expiring slots 3 and 1 gives one event listing them in the order the wheel sent them, and moves
// both from state 2 back to state 1 while slot 2 keeps state 2.
TEST(Feature8123ForceFeedbackWheel, ExpiredEffectsReachTheSubscriberWithTheirSlots) {
    SimulatedWheel w;
    ExpiredRecorder recorder;
    w.feature->subscribe(&recorder, portix::safe_executor(portix::immediate_executor()));
    int a = 0, b = 0, c = 0;
    ASSERT_TRUE(w.download_constant(&a, true));
    ASSERT_TRUE(w.download_constant(&b, true));
    ASSERT_TRUE(w.download_constant(&c, true));

    w.wheel->expire({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(a)});
    EXPECT_EQ(recorder.events(), (std::vector<std::vector<unsigned>>{{3, 1}}));
    for (const auto& [slot, state] : {std::pair{1, 1}, std::pair{2, 2}, std::pair{3, 1}}) {
        const auto effect = w.wheel->effect(static_cast<std::uint8_t>(slot));
        ASSERT_TRUE(effect) << "slot " << slot;
        EXPECT_EQ(effect->state, state) << "slot " << slot;
    }

    // More slots than one report carries arrive as several events.
    std::vector<std::uint8_t> many(17);
    for (std::size_t k = 0; k < many.size(); ++k) {
        many[k] = static_cast<std::uint8_t>(k + 1);
    }
    // Seventeen slots, 1 to 17, arrive as two events of 15 and 2, since one report carries at most
    // 15 slots.
    w.wheel->expire(many);
    const auto events = recorder.events();
    ASSERT_EQ(events.size(), 3u);
    ASSERT_EQ(events[1].size(), 15u);
    EXPECT_EQ(events[1].front(), 1u);
    EXPECT_EQ(events[2], (std::vector<unsigned>{16, 17}));

    // After unsubscribing, a further expiry reaches nobody, so the count stays at 3.
    w.feature->unsubscribe(&recorder);
    w.wheel->expire({2});
    EXPECT_EQ(recorder.events().size(), 3u);
}

// Requests complete on the device's job queue and events run on their own queue. A thread expires
// slots 1 to 8 while the test thread downloads and restarts effects. Events arrive asynchronously,
// so wait_for(8) is needed, and each event must arrive whole and in the order the slots expired.
TEST(Feature8123ForceFeedbackWheel, ExpiriesReachTheSubscribersQueueWhileTheDriverDownloads) {
    // Requests complete on the device's own thread and events run on the
    // subscriber's queue, as they do under the driver.
    FakeDevice::Options options;
    options.software_id = 1;
    options.executor = FakeDevice::ExecutorKind::JobQueue;
    options.complete_on_executor = true;
    // With 16 slots, the 8 downloads never fill the table.
    SimulatedWheel w(16, FakeDevice::create(options));
    portix::job_queue events("expired forces", 0, 1, 0);
    ExpiredRecorder recorder;
    w.feature->subscribe(&recorder, portix::safe_executor(events));

    BoundedThread wheel(
        [&] {
            for (std::uint8_t slot = 1; slot <= 8; ++slot) {
                w.wheel->expire({slot});
            }
        },
        "the expiring wheel");
    for (int i = 0; i < 8; ++i) {
        int slot = 0;
        EXPECT_TRUE(w.download_constant(&slot, true));
        EXPECT_TRUE(w.feature->setForceState(slot, 1));
    }
    wheel.join();
    const auto seen = recorder.wait_for(8);
    ASSERT_EQ(seen.size(), 8u) << "the expired forces did not all reach the subscriber";
    for (unsigned k = 0; k < 8; ++k) {
        EXPECT_EQ(seen[k], std::vector<unsigned>{k + 1});
    }
    // Unsubscribed before the queue that runs the handler is stopped.
    w.feature->unsubscribe(&recorder);
    events.stop();
}

} // namespace
} // namespace ffbtest::features
