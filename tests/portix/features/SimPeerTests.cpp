// Checks of the shared test peers themselves (tests/sim): the byte layouts the simulated
// wheel answers with, its VLP fragment dialogue and the counting of injected faults, and
// the fake device's scripting, error mapping and report routing. Every expected frame
// here is written out by hand from the wire formats, not taken from the simulation.
#include "tests/common/BoundedThread.hpp"
#include "tests/sim/FakeDevice.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/ThrowingFeature.hpp"
#include "tests/sim/VxpFrames.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/Subscriber.hpp"
#include "core/immediate_executor.hpp"
#include "features/discovery/interfaces/IFeature0102Root.hpp"
#include "features/framework/Feature.hpp"
#include "tests/common/Eventually.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <stdexcept>
#include <string>
#include <thread>

namespace ffbtest::features {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Resizes to exactly length, filling with zeros, the way the tests build the 20-byte frames a HID
// report carries. A longer input would be cut to length.
Bytes padded(Bytes bytes, std::size_t length) {
    bytes.resize(length, 0);
    return bytes;
}

// The one reply a request is expected to cause.
Bytes only_reply(SimulatedVxpDevice& device, const Bytes& frame) {
    // Returns the first reply, or an empty vector if none came, after a non-fatal check that
    // exactly one came.
    auto out = device.receive(frame);
    EXPECT_EQ(out.size(), 1u);
    return out.empty() ? Bytes{} : out.front().bytes;
}

TEST(SimulatedVxpDevice, RepliesEchoTheHeaderAndArePaddedLikeHid) {
    SimulatedVxpDevice device;
    // Root ping: function 1, software id 0xA, ping byte 0x5A.
    const Bytes ping{0x10, 0xFF, 0x00, 0x1A, 0x00, 0x00, 0x5A};
    // The reply keeps bytes 1-3 and the ping byte of the request. It goes out with report id 0x11
    // and is padded to 20 bytes.
    EXPECT_EQ(only_reply(device, ping), padded({0x11, 0xFF, 0x00, 0x1A, 0x04, 0x02, 0x5A}, 20));

    device.set_short_replies(true);
    // With short replies on, a short request is answered in the 7-byte short form under report id
    // 0x10, with no padding.
    EXPECT_EQ(only_reply(device, ping), (Bytes{0x10, 0xFF, 0x00, 0x1A, 0x04, 0x02, 0x5A}));
    // A long request gets a long reply even with short replies on.
    const Bytes long_ping{0x11, 0xFF, 0x00, 0x1A, 0x00, 0x00, 0x5A, 0x00};
    EXPECT_EQ(only_reply(device, long_ping).size(), 20u);
}

TEST(SimulatedVxpDevice, RootGetFeatureAnswersIndexTypeAndVersion) {
    SimulatedVxpDevice device;
    // The first added feature goes to index 3, which every later reply in this test depends on.
    EXPECT_EQ(device.add_feature(0x8123, 0x60, 2), 3);
    // Function 0 with software id 0xB, and the feature id in bytes 4-5, high byte first. The reply
    // gives index 3, type 0x60 and version 2.
    EXPECT_EQ(only_reply(device, {0x10, 0xFF, 0x00, 0x0B, 0x81, 0x23, 0x00}),
              padded({0x11, 0xFF, 0x00, 0x0B, 0x03, 0x60, 0x02}, 20));
    // An id the device lacks: index 0.
    EXPECT_EQ(only_reply(device, {0x10, 0xFF, 0x00, 0x0B, 0x80, 0x7A, 0x00}),
              padded({0x11, 0xFF, 0x00, 0x0B, 0x00, 0x00, 0x00}, 20));
}

TEST(SimulatedVxpDevice, FeatureSetCountsAndListsPerProtocol) {
    SimulatedVxpDevice device;
    device.add_feature(0x8123, 0x60, 2); // index 3
    // VXP 2.0: count excludes the root; GetFeatureId = id, type, version.
    EXPECT_EQ(only_reply(device, {0x10, 0xFF, 0x01, 0x01, 0, 0, 0}),
              padded({0x11, 0xFF, 0x01, 0x01, 0x03}, 20));
    EXPECT_EQ(only_reply(device, {0x10, 0xFF, 0x01, 0x11, 0x03, 0, 0}),
              padded({0x11, 0xFF, 0x01, 0x11, 0x81, 0x23, 0x60, 0x02}, 20));
    // Index 4 is past the table, so the reply is the error form: 0xFF in byte 2, then the
    // request's index and function byte, then the error code.
    EXPECT_EQ(only_reply(device, {0x10, 0xFF, 0x01, 0x11, 0x04, 0, 0}),
              padded({0x11, 0xFF, 0xFF, 0x01, 0x11, frames::vxp20::kOutOfRange}, 20));

    // Arbalest: count includes the root; GetFeatureId lists up to three consecutive entries.
    device.set_protocol(SimulatedVxpDevice::Protocol::Arbalest);
    EXPECT_EQ(only_reply(device, {0x10, 0xFF, 0x01, 0x01, 0, 0, 0}),
              padded({0x11, 0xFF, 0x01, 0x01, 0x04}, 20));
    // Listing from index 1: the first byte is the entry count (3), then four bytes per entry
    // holding id, type and version, the last entry being the added feature. Starting at index 3,
    // only one entry is left, which is what the next request shows.
    EXPECT_EQ(only_reply(device, {0x10, 0xFF, 0x01, 0x11, 0x01, 0, 0}),
              padded({0x11, 0xFF, 0x01, 0x11, 0x03, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x01,
                      0x81, 0x23, 0x60, 0x02},
                     20));
    EXPECT_EQ(only_reply(device, {0x10, 0xFF, 0x01, 0x11, 0x03, 0, 0}),
              padded({0x11, 0xFF, 0x01, 0x11, 0x01, 0x81, 0x23, 0x60, 0x02}, 20));
}

TEST(SimulatedVxpDevice, FirmwareInfoAnswersFromItsEntityTable) {
    SimulatedVxpDevice device;
    FirmwareDescription fw;
    fw.unit_id = 0x01020304;
    fw.model_id_high = 0x0001;
    fw.model_id1 = 0x1234;
    fw.model_id2 = 0x5678;
    fw.extended_model_id = 7;
    FirmwareEntity main;
    main.type = 0;
    main.name = "MPM";
    main.version = 0x1203;
    main.build = 0x0045;
    main.flags = 0xFF;
    main.extra = {1, 2, 3, 4, 5, 6, 7};
    fw.entities = {main};
    fw.serial_number.reset();
    device.set_firmware(fw);

    // The function 0 reply starts with the entity count (1), then unit_id and the model ids high
    // byte first, and ends with extended_model_id 7.
    EXPECT_EQ(only_reply(device, {0x10, 0xFF, 0x02, 0x01, 0, 0, 0}),
              padded({0x11, 0xFF, 0x02, 0x01, 0x01, 0x01, 0x02, 0x03, 0x04, 0x00, 0x01, 0x12, 0x34,
                      0x56, 0x78, 0x00, 0x00, 0x07},
                     20));
    // Compared unpadded because the entity reply fills all 20 bytes: type, the three name
    // characters, version and build high byte first, flags, then the seven extra bytes.
    EXPECT_EQ(only_reply(device, {0x10, 0xFF, 0x02, 0x11, 0x00, 0, 0}),
              (Bytes{0x11, 0xFF, 0x02, 0x11, 0x00, 0x4D, 0x50, 0x4D, 0x12, 0x03,
                     0x00, 0x45, 0xFF, 1,    2,    3,    4,    5,    6,    7}));
    // Entity beyond the count, serial number the device does not have.
    EXPECT_EQ(only_reply(device, {0x10, 0xFF, 0x02, 0x11, 0x01, 0, 0})[5],
              frames::vxp20::kInvalidArgument);
    EXPECT_EQ(only_reply(device, {0x10, 0xFF, 0x02, 0x21, 0, 0, 0})[5],
              frames::vxp20::kInvalidFunctionId);
}

TEST(SimulatedVxpDevice, UnknownIndexesFunctionsAndHandlers) {
    SimulatedVxpDevice device;
    const std::uint8_t ffb = device.add_feature(0x8123);
    // The error form: 0xFF, then the unknown index 9 and the function byte, then the error code.
    const std::uint8_t index_error[] = {0x11, 0xFF, 0xFF,
                                        0x09, 0x01, frames::vxp20::kInvalidFeatureIndex};
    EXPECT_EQ(only_reply(device, {0x10, 0xFF, 0x09, 0x01, 0, 0, 0}),
              padded(Bytes(std::begin(index_error), std::end(index_error)), 20));
    // A feature in the table without a handler does not pretend to work.
    EXPECT_EQ(only_reply(device, {0x10, 0xFF, ffb, 0x21, 0, 0, 0})[5],
              frames::vxp20::kInvalidFunctionId);

    // The handler records the decoded request and answers 0x05. then_notify adds a notification
    // with event 1, which shows as 0x10 in byte 3 of the second frame.
    FeatureRequest seen;
    device.set_handler(0x8123, [&seen](const FeatureRequest& r) {
        seen = r;
        return FeatureReply::payload({0x05}).then_notify(1, {0x05});
    });
    // Function byte 0x23 splits into function 2 (high nibble) and software id 3 (low nibble). The
    // four parameter bytes reach the handler in order.
    const auto out = device.receive({0x11, 0xFF, ffb, 0x23, 0x01, 0x02, 0x03, 0x04});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].bytes, padded({0x11, 0xFF, ffb, 0x23, 0x05}, 20));
    EXPECT_EQ(out[1].bytes, padded({0x11, 0xFF, ffb, 0x10, 0x05}, 20));
    EXPECT_EQ(seen.feature_id, 0x8123);
    EXPECT_EQ(seen.function, 2);
    EXPECT_EQ(seen.software_id, 3);
    EXPECT_THAT(seen.params, ElementsAre(1, 2, 3, 4));
}

TEST(SimulatedVxpDevice, Vxp10DeviceRejectsEveryRequestWithInvalidSubId) {
    SimulatedVxpDevice device(SimulatedVxpDevice::Protocol::Vxp10);
    // Under Vxp10 even a root ping gets this 7-byte rejection, which keeps report id 0x10 and
    // echoes the index and function byte.
    EXPECT_EQ(only_reply(device, {0x10, 0xFF, 0x00, 0x1A, 0, 0, 0}),
              (Bytes{0x10, 0xFF, 0x8F, 0x00, 0x1A, 0x01, 0x00}));
}

TEST(SimulatedVxpDevice, InjectedFaultsApplyExactlyTheirCountToMatchingRequests) {
    SimulatedVxpDevice device;
    const Bytes count{0x10, 0xFF, 0x01, 0x01, 0, 0, 0};
    const Bytes ping{0x10, 0xFF, 0x00, 0x11, 0, 0, 0x33};
    // Busy is limited to requests at index 1 and silence to requests for feature 0x0000. Each
    // fault is used up by the requests it matches, so pending_faults counts down from 3.
    device.inject_busy(2, RequestFilter::at_index(1));
    device.inject_silence(1, RequestFilter::for_feature(0x0000));
    EXPECT_EQ(device.pending_faults(), 3);

    // The silenced ping gets nothing. The retry is answered normally, since the one silence is
    // used up.
    EXPECT_TRUE(device.receive(ping).empty()); // silenced
    EXPECT_EQ(only_reply(device, ping)[6], 0x33);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(only_reply(device, count),
                  padded({0x11, 0xFF, 0xFF, 0x01, 0x01, frames::vxp20::kBusy}, 20));
    }
    EXPECT_EQ(only_reply(device, count)[4], 0x02);
    EXPECT_EQ(device.pending_faults(), 0);
    // The request counters include requests answered with busy. received_frames counts all five
    // frames, the silenced one too.
    EXPECT_EQ(device.request_count(RequestFilter::at_index(1)), 3u);
    EXPECT_EQ(device.received_frames().size(), 5u);

    // Arbalest busy carries bytes 6 and 7.
    device.set_protocol(SimulatedVxpDevice::Protocol::Arbalest);
    // An empty filter matches any request. The extra argument supplies the two bytes an Arbalest
    // busy reply carries in bytes 6 and 7.
    device.inject_busy(1, {}, {0x01, 0xF4});
    EXPECT_EQ(only_reply(device, count),
              padded({0x11, 0xFF, 0xFF, 0x01, 0x01, frames::arbalest::kBusy, 0x01, 0xF4}, 20));
}

TEST(SimulatedVxpDevice, DelayAndWrongSoftwareIdModifyTheReply) {
    SimulatedVxpDevice device;
    const Bytes ping{0x10, 0xFF, 0x00, 0x1F, 0, 0, 0x01};
    // The delay covers one reply and the wrong software id two, so the first reply has both
    // faults, the second only the wrong id, and the third neither.
    device.inject_delay(std::chrono::milliseconds(250), 1);
    device.inject_wrong_software_id(2);

    auto out = device.receive(ping);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].due_after, std::chrono::milliseconds(250));
    // Only the low nibble is replaced: the function nibble stays 1, and the new id is neither the
    // request's 0xF nor 0.
    const std::uint8_t wrong = out[0].bytes[3] & 0x0F;
    EXPECT_EQ(out[0].bytes[3] >> 4, 1);
    EXPECT_NE(wrong, 0x0F);
    EXPECT_NE(wrong, 0x00); // 0 would make it a notification

    out = device.receive(ping);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].due_after, std::chrono::milliseconds(0));
    EXPECT_NE(out[0].bytes[3], 0x1F);
    EXPECT_EQ(only_reply(device, ping)[3], 0x1F);
}

TEST(SimulatedVxpDevice, UnsolicitedReportsQueueUntilTakenAndWakeTheListener) {
    SimulatedVxpDevice device;
    int wakes = 0;
    // The listener runs once for each queued unsolicited report, not once per take.
    device.set_unsolicited_listener([&wakes] { ++wakes; });
    device.queue_notification(4, 0, {0x02, 0x07});
    device.queue_foreign_reply(5, 1, 3, {0x00, 0x2A});
    EXPECT_EQ(wakes, 2);
    const auto reports = device.take_unsolicited();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].bytes, padded({0x11, 0xFF, 0x04, 0x00, 0x02, 0x07}, 20));
    // A foreign reply to index 5 with function 1 and software id 3 shows as 0x13 in byte 3.
    EXPECT_EQ(reports[1].bytes, padded({0x11, 0xFF, 0x05, 0x13, 0x00, 0x2A}, 20));
    EXPECT_TRUE(device.take_unsolicited().empty());

    // A VLP notification before enable_vlp throws instead of queueing.
    EXPECT_THROW(device.queue_vlp_notification(1, 2, {}), std::logic_error);
    device.enable_vlp(19, 0);
    device.queue_vlp_notification(1, 2, {0xAB});
    // After enabling, the notification goes out under report id 0x13, with event 2 as 0x20 and the
    // single-fragment control byte 0xE0 ahead of the payload.
    EXPECT_EQ(device.take_unsolicited().at(0).bytes,
              padded({0x13, 0xFF, 0x01, 0x20, 0xE0, 0xAB}, 20));
}

// ---- VLP: report 0x13 of 19 bytes (frames of 20), 15 payload bytes a fragment ----

class SimulatedVlpDevice : public ::testing::Test {
protected:
    SimulatedVlpDevice() { device.enable_vlp(19, 0); }

    // Fragment k of a request to index 0, function 2 (Echo), software id 0xA.
    static Bytes fragment(std::uint8_t control, Bytes chunk) {
        // Report id, 0xFF, index 0, function byte 0x2A, control byte, then the chunk. Padded to
        // 20, this leaves room for 15 chunk bytes.
        Bytes frame{0x13, 0xFF, 0x00, 0x2A, control};
        frame.insert(frame.end(), chunk.begin(), chunk.end());
        return padded(frame, 20);
    }

    // n bytes counting up from from, wrapping past 255; counting(16, 15) gives 16 to 30.
    static Bytes counting(std::uint8_t from, std::size_t n) {
        Bytes b;
        for (std::size_t i = 0; i < n; ++i) {
            b.push_back(static_cast<std::uint8_t>(from + i));
        }
        return b;
    }

    SimulatedVxpDevice device;
};

TEST_F(SimulatedVlpDevice, AcknowledgesEachFragmentAndAnswersTheLastWithTheFirstReplyFragment) {
    // 30 parameter bytes: two request fragments, the echo comes back in two.
    auto out = device.receive(fragment(0xA0, counting(1, 15)));
    ASSERT_EQ(out.size(), 1u);
    // The first fragment only gets an acknowledgement with control byte 0x20 and no payload.
    EXPECT_EQ(out[0].bytes, padded({0x13, 0xFF, 0x00, 0x2A, 0x20}, 20));

    // The last fragment gets no separate acknowledgement: its answer is the echo, split into two
    // 15-byte reply fragments.
    out = device.receive(fragment(0x61, counting(16, 15)));
    ASSERT_EQ(out.size(), 2u);
    Bytes first{0x13, 0xFF, 0x00, 0x2A, 0xA1};
    const Bytes p1 = counting(1, 15);
    first.insert(first.end(), p1.begin(), p1.end());
    Bytes second{0x13, 0xFF, 0x00, 0x2A, 0x62};
    const Bytes p2 = counting(16, 15);
    second.insert(second.end(), p2.begin(), p2.end());
    EXPECT_EQ(out[0].bytes, first);
    EXPECT_EQ(out[1].bytes, second);
    ASSERT_FALSE(device.received_requests().empty());
    // The 30 parameter bytes were reassembled in order before the handler saw them.
    EXPECT_THAT(device.received_requests().back().params, ElementsAreArray(counting(1, 30)));
}

TEST_F(SimulatedVlpDevice, DropsOutOfOrderFragmentsAndLostAcksOnRequest) {
    // A fragment that is not the first, arriving with no transfer open, is dropped without a
    // reply.
    EXPECT_TRUE(device.receive(fragment(0x61, counting(1, 15))).empty()); // no first fragment
    device.receive(fragment(0xA0, counting(1, 15)));
    EXPECT_TRUE(device.receive(fragment(0x62, counting(1, 15))).empty()); // skips sequence 1
    // No request completed: the dropped fragments produced none.
    EXPECT_EQ(device.request_count(), 0u);

    // The one dropped acknowledgement is for the next first fragment, but that fragment is still
    // taken in. Sending it again restarts the transfer and is acknowledged.
    device.drop_fragment_acks(1);
    EXPECT_TRUE(device.receive(fragment(0xA0, counting(1, 15))).empty());
    EXPECT_EQ(device.receive(fragment(0xA0, counting(1, 15))).size(), 1u); // the retry is acked
}

TEST_F(SimulatedVlpDevice, SingleFragmentRequestsGetErrorsAndDiscoveryRecords) {
    device.add_vlp_feature(0x1234, 0x40, 2, 0x100);
    // GetFeature(0x1234) on the VLP root: one fragment 0xE0.
    const Bytes get_feature{0x13, 0xFF, 0x00, 0x0A, 0xE0, 0x12, 0x34};
    // Single-fragment 0xE0 reply: the id again, then index 2, type 0x40, version 2, and 0x100 as
    // four bytes high first, all from add_vlp_feature.
    EXPECT_EQ(
        only_reply(device, padded(get_feature, 20)),
        padded({0x13, 0xFF, 0x00, 0x0A, 0xE0, 0x12, 0x34, 0x02, 0x40, 0x02, 0x00, 0x00, 0x01, 0x00},
               20));
    // GetFeatureId(2) on the VLP feature set: index first.
    EXPECT_EQ(
        only_reply(device, padded({0x13, 0xFF, 0x01, 0x1A, 0xE0, 0x02}, 20)),
        padded({0x13, 0xFF, 0x01, 0x1A, 0xE0, 0x02, 0x12, 0x34, 0x40, 0x02, 0x00, 0x00, 0x01, 0x00},
               20));
    // Busy on a VLP request comes back in the plain error form, with no control byte.
    device.inject_busy(1);
    EXPECT_EQ(only_reply(device, padded(get_feature, 20)),
              padded({0x13, 0xFF, 0xFF, 0x00, 0x0A, frames::vxp20::kBusy}, 20));
    // Report 0x14 is not there: nothing answers.
    EXPECT_TRUE(device.receive(padded({0x14, 0xFF, 0x00, 0x0A, 0xE0}, 64)).empty());
}

TEST(SimulatedVxpDeviceThreads, ConcurrentTrafficAndControlDoNotRace) {
    SimulatedVxpDevice device;
    device.enable_vlp();
    std::atomic<bool> stop{false};
    BoundedThread writer(
        [&] {
            // 500 rounds of two frames each, so the device must have recorded 1000 frames once the
            // writer is joined.
            for (int i = 0; i < 500; ++i) {
                device.receive({0x10, 0xFF, 0x00, 0x1A, 0, 0, static_cast<std::uint8_t>(i)});
                device.receive(padded({0x13, 0xFF, 0x00, 0x2A, 0xE0, 1}, 20));
            }
            stop = true;
        },
        "the writer");
    std::size_t taken = 0;
    // At least once: the writer may be done before this thread gets here. A
    // writer that never ends is named by the join below.
    const auto give_up = std::chrono::steady_clock::now() + kWaitLimit;
    do {
        device.inject_busy(1);
        device.queue_notification(2, 0, {1});
        // Fault injection, queueing and taking run against the writer's traffic. Injected busy
        // replies change what is answered, but not how many frames are recorded.
        taken += device.take_unsolicited().size();
        (void)device.request_count();
    } while (!stop && std::chrono::steady_clock::now() < give_up);
    writer.join();
    taken += device.take_unsolicited().size();
    EXPECT_GT(taken, 0u);
    EXPECT_EQ(device.received_frames().size(), 1000u);
}

// ---- FakeDevice ----

// A feature id no class registers: the fake makes a plain portix::Feature for it.
constexpr int kPlainFeatureId = 0x7777;

// Waits on the future and returns the status of the PortixException it throws. A future that
// yields a value gives a default ErrorStatus.
portix::ErrorStatus failure_of(portix::future<std::vector<portix::Byte>> f) {
    try {
        get_in_time(f);
    } catch (const portix::PortixException& e) {
        return e.status();
    }
    return {};
}

class Recorder : public portix::IIFeature::FeatureReport {
public:
    void onFeatureReport(int event, const std::vector<portix::Byte>& payload) override {
        reports.push_back({event, payload});
    }
    void onUnexpectedResponse(unsigned function, unsigned software_id,
                              const std::vector<portix::Byte>& payload) override {
        // The function and software id are packed into one int as the function byte has them, so
        // function 1 with software id 5 is stored as 0x15.
        unexpected.push_back({static_cast<int>(function << 4 | software_id), payload});
    }
    std::vector<std::pair<int, Bytes>> reports;
    std::vector<std::pair<int, Bytes>> unexpected;
};

TEST(FakeDevice, ScriptedOutcomesAnswerInOrderThenTheRequestTimesOut) {
    auto device = FakeDevice::create();
    auto feature = device->make_feature(kPlainFeatureId, 4);
    device->script(FakeOutcome::payload({0x01, 0x02}));
    // The false flag keeps this payload unpadded. With only the header and one byte, it is too
    // short for the synchronous send.
    device->script(FakeOutcome::payload({0x03}, false));
    // The frame names index 5 while the feature is at 4, so the reply does not fit the request and
    // the send fails with Failure.
    device->script(FakeOutcome::frame(padded({0x11, 0xFF, 0x05, 0x2A, 0x09}, 20)));
    // The failure outcome carries a system code that comes back unchanged in the status.
    device->script(FakeOutcome::failure(portix::ErrorCode::WriteError, nullptr, 31));

    std::vector<portix::Byte> response;
    EXPECT_TRUE(feature->send(2, {0xAB}, response, 1));
    EXPECT_EQ(response, padded({0x01, 0x02}, 16));
    // Raw: header and payload only; too short for the synchronous send.
    EXPECT_FALSE(feature->send(2, {}, response, 0));
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::CommandResponseTooShort);
    // Another feature index in the reply.
    EXPECT_FALSE(feature->send(2, {}, response, 0));
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::Failure);
    const auto write_error = failure_of(feature->send_async(2, {}, 0, {}, {}, 0, 0));
    EXPECT_EQ(write_error.code, portix::ErrorCode::WriteError);
    EXPECT_EQ(write_error.sys, 31u);
    // Nothing is left in the script, so this request is never answered and fails with NoResponse.
    EXPECT_EQ(failure_of(feature->send_async(2, {}, 0, {}, {1}, 3, 2)).code,
              portix::ErrorCode::NoResponse);

    const auto requests = device->requests();
    // All five requests are recorded, the failed ones as well. The last argument of send becomes
    // cache_mode, and the trailing send_async arguments become match_positions, priority and
    // options.
    ASSERT_EQ(requests.size(), 5u);
    EXPECT_EQ(requests[0].frame, (Bytes{0x10, 0xFF, 0x04, 0x2A, 0xAB}));
    EXPECT_EQ(requests[0].cache_mode, 1);
    EXPECT_THAT(requests[4].match_positions, ElementsAre(1));
    EXPECT_EQ(requests[4].priority, 3);
    EXPECT_EQ(requests[4].options, 2u);
}

// The same error byte maps to different codes under protocols 3 and 4. In each case sys keeps the
// raw byte.
TEST(FakeDevice, DeviceErrorRepliesAreMappedByTheDevicesProtocol) {
    struct Case {
        int protocol;
        std::uint8_t error_byte;
        portix::ErrorCode code;
    } cases[] = {{3, 5, portix::ErrorCode::Vxp20NotAllowed},
                 {4, 5, portix::ErrorCode::ArbppInvalidParam},
                 {3, 8, portix::ErrorCode::Vxp20Busy}};
    for (const auto& c : cases) {
        FakeDevice::Options options;
        options.protocol = c.protocol;
        auto device = FakeDevice::create(options);
        auto feature = device->make_feature(kPlainFeatureId, 2, c.protocol);
        device->script(FakeOutcome::device_error(c.error_byte));
        const auto status = failure_of(feature->send_async(1, {}, 0, {}, {}, 0, 0));
        EXPECT_EQ(status.code, c.code) << "protocol " << c.protocol;
        EXPECT_EQ(status.sys, c.error_byte);
    }
}

TEST(FakeDevice, HeldRequestsWaitForReleaseAndFailWhenAbandoned) {
    auto device = FakeDevice::create();
    auto feature = device->make_feature(kPlainFeatureId, 2);
    device->script(FakeOutcome::hold());
    device->script(FakeOutcome::hold());
    auto first = feature->send_async(1, {}, 0, {}, {}, 0, 0);
    auto second = feature->send_async(1, {}, 0, {}, {}, 0, 0);
    EXPECT_EQ(device->held_count(), 2u);
    EXPECT_FALSE(first.is_ready());

    // Releasing answers one held request, the oldest: first completes and second stays held until
    // cancel_pending abandons it.
    device->release_held(FakeOutcome::payload({0x42}));
    ASSERT_TRUE(first.is_ready());
    EXPECT_EQ(get_in_time(first).at(0), 0x42);
    device->cancel_pending();
    EXPECT_EQ(failure_of(std::move(second)).code, portix::ErrorCode::Abandoned);
}

TEST(FakeDevice, InjectedReportsReachTheFeatureOfTheirIndex) {
    auto device = FakeDevice::create();
    auto feature =
        std::dynamic_pointer_cast<portix::Feature>(device->make_feature(kPlainFeatureId, 3));
    // A second feature at the same index, made with protocol 5. It is reached only through reports
    // on the Secondary channel.
    auto vlp =
        std::dynamic_pointer_cast<portix::Feature>(device->make_feature(kPlainFeatureId, 3, 5));
    Recorder recorder, vlp_recorder;
    feature->subscribe(&recorder, portix::immediate_executor());
    vlp->subscribe(&vlp_recorder, portix::immediate_executor());

    // Byte 3 0x20 is event 2 for the feature at index 3, and the payload arrives padded to 16
    // bytes.
    EXPECT_EQ(device->inject_report({0x11, 0xFF, 0x03, 0x20, 0x07}),
              portix::IIDevice::Notification);
    device->inject_unexpected_response(3, 1, 5, {0x00, 0x2A});
    // No feature at index 9 takes it as a notification: as on the real device, it is a
    // reply nobody waits for.
    EXPECT_EQ(device->inject_report({0x11, 0xFF, 0x09, 0x20, 0x07}), portix::IIDevice::Unmatched);
    // A frame whose byte 1 is not 0xFF is classified Other and goes to no feature.
    EXPECT_EQ(device->inject_report({0x11, 0x02, 0x03, 0x20, 0x07}), portix::IIDevice::Other);
    // VLP, on its channel: delivered only as a whole frame (first and last), payload
    // after the control byte.
    device->inject_report({0x13, 0xFF, 0x03, 0x10, 0xA0, 0x01}, portix::DeviceInterface::Secondary);
    device->inject_report({0x13, 0xFF, 0x03, 0x10, 0xE0, 0x02}, portix::DeviceInterface::Secondary);

    ASSERT_EQ(recorder.reports.size(), 1u);
    EXPECT_EQ(recorder.reports[0].first, 2);
    EXPECT_EQ(recorder.reports[0].second, padded({0x07}, 16));
    ASSERT_EQ(recorder.unexpected.size(), 1u);
    EXPECT_EQ(recorder.unexpected[0].first, 0x15);
    EXPECT_EQ(recorder.unexpected[0].second, padded({0x00, 0x2A}, 16));
    ASSERT_EQ(vlp_recorder.reports.size(), 1u);
    // Only the 0xE0 frame is delivered; its payload after the control byte arrives padded to 15
    // bytes.
    EXPECT_EQ(vlp_recorder.reports[0].second, padded({0x02}, 15));
    feature->unsubscribe(&recorder);
    vlp->unsubscribe(&vlp_recorder);
}

// The fake stands for a HID device: what the simulated device sends comes on the
// channel of its report id, so VLP reports reach the VLP feature of their index.
TEST(FakeDevice, SimulatedReportsComeOnTheChannelOfTheirReportId) {
    auto device = FakeDevice::create();
    auto simulated = std::make_shared<SimulatedVxpDevice>();
    // Unlike the fixture setup, the second argument is nonzero here, and the 64-byte 0x14 report
    // queued below is delivered.
    simulated->enable_vlp(19, 63);
    device->forward_to(simulated);
    auto vxp = std::dynamic_pointer_cast<portix::Feature>(device->make_feature(kPlainFeatureId, 3));
    auto vlp =
        std::dynamic_pointer_cast<portix::Feature>(device->make_feature(kPlainFeatureId, 3, 5));
    Recorder vxp_recorder, vlp_recorder;
    vxp->subscribe(&vxp_recorder, portix::immediate_executor());
    vlp->subscribe(&vlp_recorder, portix::immediate_executor());

    simulated->queue_notification(3, 1, {0x11});
    simulated->queue_vlp_notification(3, 2, {0x22});
    // Byte 3 0x30 makes this event 3 on the VLP feature. It arrives after the 0x13 notification,
    // so the VLP recorder sees events 2 then 3.
    simulated->queue_report(padded({0x14, 0xFF, 0x03, 0x30, 0xE0, 0x33}, 64));

    ASSERT_EQ(vxp_recorder.reports.size(), 1u);
    EXPECT_EQ(vxp_recorder.reports[0].first, 1);
    EXPECT_EQ(vxp_recorder.reports[0].second.at(0), 0x11);
    ASSERT_EQ(vlp_recorder.reports.size(), 2u);
    EXPECT_EQ(vlp_recorder.reports[0].first, 2);
    EXPECT_EQ(vlp_recorder.reports[0].second.at(0), 0x22);
    EXPECT_EQ(vlp_recorder.reports[1].first, 3);
    EXPECT_EQ(vlp_recorder.reports[1].second.at(0), 0x33);
    vxp->unsubscribe(&vxp_recorder);
    vlp->unsubscribe(&vlp_recorder);
}

// The types of the reports the device publishes, in order.
class PublishedReports : public portix::Subscriber<portix::IIDevice::Report> {
public:
    void onReport(const std::vector<portix::Byte>&, unsigned, unsigned,
                  portix::IIDevice::ReportType type) override {
        types.push_back(type);
    }
    std::vector<portix::IIDevice::ReportType> types;
};

// As on the real device, what a hook throws loses only its own report: the
// report is still published and the reports after it reach the feature.
TEST(FakeDevice, AHookThatThrowsLosesOnlyItsReport) {
    auto device = FakeDevice::create();
    auto feature = std::make_shared<ThrowingFeature>(kPlainFeatureId, 3, device, 3);
    device->add_feature(feature);
    auto published = std::make_shared<PublishedReports>();
    // Converting to the Producer base picks out which producer interface of the device the
    // subscription uses.
    const std::shared_ptr<portix::Producer<portix::IIDevice::Report>> reports(device);
    published->subscribe(reports, portix::immediate_executor());

    std::vector<std::string> expected;
    std::vector<portix::IIDevice::ReportType> expected_types;
    for (const std::uint8_t what :
         {kOutOfRange, kRuntimeError, kPortixException, kNoStandardException}) {
        // The cast makes the trace show the code as a number rather than as a character.
        SCOPED_TRACE(int(what));
        EXPECT_EQ(device->inject_report(frames::make_notification(3, 0, {what})),
                  portix::IIDevice::Notification);
        EXPECT_EQ(device->inject_report(frames::make_foreign_reply(3, 2, 5, {what})),
                  portix::IIDevice::Unmatched);
        expected.push_back("report " + std::to_string(what));
        expected.push_back("echo " + std::to_string(what));
        expected_types.push_back(portix::IIDevice::Notification);
        expected_types.push_back(portix::IIDevice::Unmatched);
    }
    // A report after all the throwing ones, to show the feature still gets reports.
    device->inject_notification(3, 0, {kNothing});
    expected.push_back("report 0");
    expected_types.push_back(portix::IIDevice::Notification);

    EXPECT_EQ(feature->calls(), expected);
    EXPECT_EQ(published->types, expected_types) << "every report is still published";
    published->unsubscribe(reports);
}

TEST(FakeDevice, ForwardsFragmentedTransfersToTheSimulatedDevice) {
    auto simulated = std::make_shared<SimulatedVxpDevice>();
    simulated->enable_vlp(19, 0);
    auto device = FakeDevice::create();
    device->forward_to(simulated);
    auto root = device->make<portix::IFeature0102Root>(0x0102, 0, 5);
    ASSERT_TRUE(root);

    // 20 bytes need two 15-byte fragments; the device echoes both, zero fill included.
    auto echoed = get_in_time(root->Echo(Bytes(20, 0x5C)));
    Bytes expected(20, 0x5C);
    expected.resize(30, 0);
    EXPECT_EQ(echoed, expected);
    const auto frames_seen = simulated->received_frames();
    ASSERT_EQ(frames_seen.size(), 2u);
    // The fragments go out first then last, with the control bytes the fragment test above uses.
    EXPECT_EQ(frames_seen[0][4], 0xA0);
    EXPECT_EQ(frames_seen[1][4], 0x61);

    // A lost acknowledgement leaves the transfer unanswered.
    simulated->drop_fragment_acks(1);
    // With the first fragment unacknowledged, the transfer stops there and the call fails with no
    // response.
    EXPECT_THROW(get_in_time(root->Echo(Bytes(20, 1))), portix::PortixExceptionNoResponse);
}

TEST(FakeDevice, CompletesOnItsJobQueueForSynchronousCallers) {
    FakeDevice::Options options;
    options.executor = FakeDevice::ExecutorKind::JobQueue;
    options.complete_on_executor = true;
    auto device = FakeDevice::create(options);
    auto simulated = std::make_shared<SimulatedVxpDevice>();
    device->forward_to(simulated);
    auto feature = device->make_feature(0x0000, 0);

    std::atomic<int> answered{0};
    // deque keeps each BoundedThread in place as more are added, so the type never has to be
    // moved.
    std::deque<BoundedThread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back(
            [&, t] {
                for (int i = 0; i < 25; ++i) {
                    std::vector<portix::Byte> response;
                    // Pings run 0 to 99 and are all distinct, so a matching byte 2 shows each
                    // caller got its own reply and not another thread's.
                    const auto ping = static_cast<portix::Byte>(t * 25 + i);
                    if (feature->send(1, {0, 0, ping}, response, 0) && response.at(2) == ping) {
                        ++answered;
                    }
                }
            },
            "a synchronous caller");
    }
    for (auto& c : callers) {
        c.join();
    }
    EXPECT_EQ(answered.load(), 100);
}

} // namespace
} // namespace ffbtest::features
