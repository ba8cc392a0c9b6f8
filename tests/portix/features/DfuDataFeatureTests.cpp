// Firmware-update data (0x00D0): the four-function data cycle of a running
// sequence, the decoded replies, the status events from replies and reports,
// and a whole image carried to a simulated device, with a failure part-way.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "features/device_info/Feature00c3DFUControl.hpp"
#include "features/device_info/Feature00d0DFU.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"
#include "tests/sim/SimDfu.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Result = IIFeature00d0DFU::DfuCmdDataResult;
using Status = std::pair<unsigned, Bytes>;

// Feature index carried in every request frame these tests build or expect; the fixture creates
// the 0x00D0 feature at this index.
constexpr std::uint8_t kIndex = 0x0E;
// Label the probe records for each status event; DataRepliesRaiseTheNextSequenceValue expects
// exactly this one label per data reply.
constexpr const char* kLabel = "IFeature00d0DFU::Report::onDfuStatus";

// Each test builds its own fake device and feature, so scripted replies and recorded requests
// never carry over from one case to the next.
struct Fixture {
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<Feature00d0DFU> feature = device->make<Feature00d0DFU>(0x00D0, kIndex);
};

// Records every onDfuStatus call in arrival order as a (status, payload) pair, so a test can
// compare the whole event sequence at once.
struct Probe : EventProbe<IIFeature00d0DFU::Report> {
    std::vector<Status> statuses;
    void onDfuStatus(unsigned int status, std::vector<Byte> payload) override {
        statuses.emplace_back(status, std::move(payload));
    }
};

// resize both pads and truncates to 16 bytes. For example, {0x00, 0x00, 0x01, 0x02} becomes 16
// bytes whose last 12 are zero, which matches the full reply length the decoders hand back.
Bytes padded(Bytes payload) {
    payload.resize(16, 0x00);
    return payload;
}

// The table pins the function number of a data request as (sequence + 1) mod 4 under unsigned
// wrap: 0→1, 1→2, 2→3, 3→0, 9→2, and 0xFFFFFFFF wraps to 0. Function 4 and function 5 carry their
// payload unchanged.
TEST(DfuDataFeature, RequestFrames) {
    // Receives the status that SendDfuFunction4 decodes; the lambda below captures it by
    // reference.
    int status = 0;
    expect_frames<Feature00d0DFU>(
        0x00D0, kIndex,
        {
            {"DfuCmdData(0): function 1",
             [](auto& f) {
                 // Each case expects exactly one request frame, with the payload copied unchanged
                 // after the function number.
                 return f.DfuCmdData(0, {0xAA, 0xBB});
             },
             {{}},
             {request_frame(kIndex, 1, {0xAA, 0xBB})}},
            {"DfuCmdData(1): function 2",
             [](auto& f) { return f.DfuCmdData(1, {0xAA}); },
             {{}},
             {request_frame(kIndex, 2, {0xAA})}},
            {"DfuCmdData(2): function 3",
             [](auto& f) { return f.DfuCmdData(2, {0xAA}); },
             {{}},
             {request_frame(kIndex, 3, {0xAA})}},
            {"DfuCmdData(3): function 0",
             [](auto& f) { return f.DfuCmdData(3, {0xAA}); },
             {{}},
             {request_frame(kIndex, 0, {0xAA})}},
            {"DfuCmdData(0xFFFFFFFF): function 0",
             [](auto& f) { return f.DfuCmdData(0xFFFFFFFFu, {0xAA}); },
             {{}},
             {request_frame(kIndex, 0, {0xAA})}},
            {"DfuCmdData of a whole long report",
             [](auto& f) { return f.DfuCmdData(0, Bytes(16, 0x5A)); },
             {{}},
             {request_frame(kIndex, 1, Bytes(16, 0x5A))}},
            {"DfuCmdDataWithResult_async(9): function 2",
             [](auto& f) {
                 // The asynchronous form is awaited here and true returned, so this case keeps the
                 // table's bool-returning shape.
                 get_in_time(f.DfuCmdDataWithResult_async(9, {0x01}));
                 return true;
             },
             {{}},
             {request_frame(kIndex, 2, {0x01})}},
            {"SendDfuFunction4",
             [&](auto& f) {
                 // A null reply pointer means only the status is wanted; the request is still
                 // sent.
                 return f.SendDfuFunction4({0x01, 0x00, 0x00, 0x00, 0x20}, status, nullptr);
             },
             {{}},
             {request_frame(kIndex, 4, {0x01, 0x00, 0x00, 0x00, 0x20})}},
            {"SendDfuFunction5(1)",
             [](auto& f) { return f.SendDfuFunction5(0x01); },
             {},
             {request_frame(kIndex, 5, {0x01})}},
        });
}

// Function 5 goes out through the asynchronous send path and needs no scripted reply, yet it still
// reports success and records exactly one request.
TEST(DfuDataFeature, FunctionFiveDoesNotWaitForAReply) {
    Fixture f;
    ASSERT_TRUE(f.feature->SendDfuFunction5(0x01));
    ASSERT_EQ(f.device->requests().size(), 1u);
    EXPECT_TRUE(f.device->requests()[0].via_send_async);
}

// In a reply, byte 4 is the status. The data field keeps all 16 reply bytes. The result's sequence
// is not read from bytes 0 to 3: function 4 reports 0 even though the reply bytes read 7, and a
// data request sent with sequence 9 reports 10.
TEST(DfuDataFeature, DecodesReplies) {
    const Bytes reply = padded({0x00, 0x00, 0x00, 0x07, 0x05});
    Fixture f;
    // One scripted reply for each of the three requests below, consumed in order.
    f.device->script_payloads({reply, reply, reply});
    const Result r4 = get_in_time(f.feature->SendDfuFunction4_async({}));
    EXPECT_EQ(r4.status, 5);
    EXPECT_EQ(r4.sequence, 0);
    EXPECT_EQ(r4.data, reply) << "all 16 bytes";

    int status = 0;
    ASSERT_TRUE(f.feature->SendDfuFunction4({}, status, nullptr));
    EXPECT_EQ(status, 5) << "without a place for the reply";

    Probe probe;
    probe.attach(f.feature);
    // The result form still computes sequence + 1 (9 gives 10), but unlike DfuCmdData_async it
    // raises no onDfuStatus event.
    const Result data = get_in_time(f.feature->DfuCmdDataWithResult_async(9, {0x01}));
    EXPECT_EQ(data.status, 5);
    EXPECT_EQ(data.sequence, 10);
    EXPECT_EQ(data.data, reply);
    EXPECT_TRUE(probe.statuses.empty()) << "the result form raises no event";
}

// A data reply raises one event whose value is the request's sequence + 1, computed in unsigned
// arithmetic, so 0xFFFFFFFF wraps to 0. The event's payload is the whole padded reply.
TEST(DfuDataFeature, DataRepliesRaiseTheNextSequenceValue) {
    struct Case {
        unsigned sequence;
        unsigned published;
    } cases[] = {{9, 10}, {0, 1}, {0xFFFFFFFFu, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sequence);
        Fixture f;
        Probe probe;
        probe.attach(f.feature);
        const Bytes reply = padded({0x01, 0x02, 0x03, 0x04, 0x00});
        f.device->script_payloads({reply});
        get_in_time(f.feature->DfuCmdData_async(c.sequence, {0x10}));
        EXPECT_EQ(probe.statuses, (std::vector<Status>{{c.published, reply}}));
        EXPECT_EQ(probe.labels->labels(), std::vector<std::string>{kLabel});
    }
}

// For a report, the value is the big-endian 32-bit number in bytes 0 to 3, so {0, 0, 1, 2} gives
// 0x0102 = 258. The event index does not matter, and the payload is forwarded unchanged. With
// fewer than four bytes, no event is raised and the last error becomes CommandResponseTooShort.
TEST(DfuDataFeature, StatusReports) {
    struct Case {
        const char* what;
        unsigned event;
        Bytes payload;
        std::vector<Status> statuses;
        ErrorCode error;
    } cases[] = {
        {"a padded report",
         0,
         padded({0x00, 0x00, 0x01, 0x02}),
         {{258, padded({0, 0, 1, 2})}},
         ErrorCode::Success},
        {"any event index",
         3,
         {0x12, 0x34, 0x56, 0x78},
         {{0x12345678, {0x12, 0x34, 0x56, 0x78}}},
         ErrorCode::Success},
        {"three bytes cannot carry the 32-bit value",
         0,
         {0x00, 0x00, 0x01},
         {},
         ErrorCode::CommandResponseTooShort},
        {"empty", 0, {}, {}, ErrorCode::CommandResponseTooShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        Probe probe;
        probe.attach(f.feature);
        // Clears the last error first, so the success cases prove that dispatching sets no error.
        set_last_error_code(ErrorCode::Success);
        f.feature->dispatch_report(c.event, c.payload);
        EXPECT_EQ(probe.statuses, c.statuses);
        EXPECT_EQ(last_error_status().code, c.error);
    }
}

// A four-byte reply has no status byte 4. The synchronous forms return false with
// CommandResponseTooShort and leave the caller's status (7) and reply buffer ({9}) untouched, the
// asynchronous form throws, and no event is published.
TEST(DfuDataFeature, RepliesWithoutTheStatusByteFail) {
    Fixture f;
    Probe probe;
    probe.attach(f.feature);
    const Bytes four{0x00, 0x00, 0x00, 0x10};
    f.device->script(exact_reply(four));
    int status = 7;
    Bytes reply{9};
    EXPECT_FALSE(f.feature->SendDfuFunction4({}, status, &reply));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(status, 7);
    EXPECT_EQ(reply, Bytes{9});

    f.device->script(exact_reply(four));
    EXPECT_FALSE(f.feature->DfuCmdData(0, {0x01}));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);

    f.device->script(exact_reply(four));
    EXPECT_THROW(get_in_time(f.feature->DfuCmdDataWithResult_async(0, {0x01})),
                 PortixExceptionCommandResponseTooShort);
    EXPECT_TRUE(probe.statuses.empty());
}

// Blocks longer than one 16-byte request are rejected with Vxp20InvalidArgument before anything is
// sent, so no frame is recorded and no event is raised.
TEST(DfuDataFeature, BlocksLargerThanARequestAreNotSent) {
    Fixture f;
    Probe probe;
    probe.attach(f.feature);
    EXPECT_FALSE(f.feature->DfuCmdData(0, Bytes(17, 0x5A)));
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20InvalidArgument);
    EXPECT_THROW(get_in_time(f.feature->DfuCmdDataWithResult_async(0, Bytes(64, 0x5A))),
                 PortixExceptionVxp20InvalidArgument);
    EXPECT_TRUE(f.device->frames().empty());
    EXPECT_TRUE(probe.statuses.empty());
}

TEST(DfuDataFeature, RequestFailuresPassThrough) {
    // The replies of asynchronous requests are matched by the device core, so
    // of the failure table only those that reach a matched reply apply.
    struct Op {
        const char* name;
        // Function number the scripted failure reply must carry to match the request;
        // DfuCmdData(7) uses function 0 because (7 + 1) mod 4 is 0.
        std::uint8_t function;
        std::function<bool(IFeature00d0DFU&)> call;
    };
    int status = 0;
    const Op ops[] = {
        {"DfuCmdData(0)", 1, [](auto& d) { return d.DfuCmdData(0, {0x01}); }},
        {"DfuCmdData(7)", 0, [](auto& d) { return d.DfuCmdData(7, {0x01}); }},
        {"SendDfuFunction4", 4,
         [&](auto& d) { return d.SendDfuFunction4({0x01}, status, nullptr); }},
    };
    for (const auto& op : ops) {
        for (const auto& failure : request_failures()) {
            if (failure.code == ErrorCode::Failure) {
                continue;
            }
            SCOPED_TRACE(std::string(op.name) + ": " + failure.what);
            Fixture f;
            Probe probe;
            probe.attach(f.feature);
            // The failure reply is built for this feature index and function, so the device core
            // matches it to the request under test.
            f.device->script(failure.reply(kIndex, op.function));
            EXPECT_FALSE(op.call(*f.feature));
            EXPECT_EQ(last_error_status().code, failure.code);
            EXPECT_TRUE(probe.statuses.empty()) << "a failed block publishes nothing";
        }
    }
    // Even function 5, which waits for no reply, fails with DeviceRemoved once the device is
    // closed.
    Fixture f;
    f.device->close();
    EXPECT_FALSE(f.feature->SendDfuFunction5(0x01));
    EXPECT_EQ(last_error_status().code, ErrorCode::DeviceRemoved);
}

// ---- a whole image against the simulated device ----

struct SimulatedUpdate {
    // The DFU handler is installed on the simulator before the fake device forwards to it, and
    // both features take their indexes from the simulator's own table. The probe is attached to
    // the data feature, so it sees events from block replies and from device reports alike.
    SimulatedUpdate() {
        dfu = install_dfu(*simulated);
        device->forward_to(simulated);
        control = device->make<IFeature00c3DFUControl>(0x00C3, *simulated->index_of(0x00C3));
        data = device->make<IFeature00d0DFU>(0x00D0, *simulated->index_of(0x00D0));
        probe.attach(data);
    }
    std::shared_ptr<SimulatedVxpDevice> simulated = std::make_shared<SimulatedVxpDevice>();
    std::shared_ptr<SimDfu> dfu;
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<IFeature00c3DFUControl> control;
    std::shared_ptr<IFeature00d0DFU> data;
    Probe probe;
};

// Deterministic image bytes (i * 7 + 3) truncated to a byte; for example, index 40 gives 283,
// which is stored as 27.
Bytes image_of(std::size_t size) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) {
        out[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return out;
}

// Command byte kStart followed by the size as four big-endian bytes; a 53-byte image gives 0x00,
// 0x00, 0x00, 0x35.
Bytes start_command(std::size_t size) {
    const auto s = static_cast<std::uint32_t>(size);
    return {SimDfu::kStart, static_cast<std::uint8_t>(s >> 24), static_cast<std::uint8_t>(s >> 16),
            static_cast<std::uint8_t>(s >> 8), static_cast<std::uint8_t>(s)};
}

// Announces the image, sends it in blocks of at most 16 bytes taken only from
// the image, and asks the device to check it; false at the first failure.
bool transfer(IFeature00d0DFU& dfu, const Bytes& image, int& status) {
    // The start command must both succeed as a request and report kOk before any block is sent.
    if (!dfu.SendDfuFunction4(start_command(image.size()), status, nullptr) ||
        status != SimDfu::kOk) {
        return false;
    }
    unsigned sequence = 0;
    // With 16-byte blocks, a 53-byte image is sent at offsets 0, 16, 32 and 48 with sequences 0 to
    // 3, and the last block holds 53 − 48 = 5 bytes.
    for (std::size_t offset = 0; offset < image.size(); offset += SimDfu::kMaxBlock, ++sequence) {
        const std::size_t n = std::min(SimDfu::kMaxBlock, image.size() - offset);
        const auto first = image.begin() + static_cast<std::ptrdiff_t>(offset);
        if (!dfu.DfuCmdData(sequence, Bytes(first, first + static_cast<std::ptrdiff_t>(n)))) {
            return false;
        }
    }
    // The return value only reports whether the verify request succeeded; the caller checks the
    // decoded status.
    return dfu.SendDfuFunction4({SimDfu::kVerify}, status, nullptr);
}

// The sequence values of the status events, with the status byte of data
// replies (byte 4).
std::vector<std::pair<unsigned, int>> sequence_of(const std::vector<Status>& statuses) {
    // Uses -1 where a payload has no byte 4, so shorter report payloads can be told apart from
    // data replies.
    std::vector<std::pair<unsigned, int>> out;
    for (const auto& [value, payload] : statuses) {
        out.emplace_back(value, payload.size() > 4 ? payload[4] : -1);
    }
    return out;
}

TEST(DfuDataFeature, CarriesAWholeImageToTheSimulatedDevice) {
    SimulatedUpdate u;
    // Puts the simulator into update mode before any data is sent.
    ASSERT_TRUE(u.control->SetDfuControlAuto(1, 0));
    ASSERT_TRUE(u.dfu->in_update_mode());
    const Bytes image = image_of(53);
    int status = -1;
    ASSERT_TRUE(transfer(*u.data, image, status));
    EXPECT_EQ(status, SimDfu::kOk);
    EXPECT_EQ(u.dfu->image(), image);
    // 53 bytes at 16 per block make four blocks.
    EXPECT_EQ(u.dfu->blocks(), 4u);
    // Sequence values 1 to 4 from the block replies, then the device's report
    // that the image checked out (value 1).
    EXPECT_EQ(sequence_of(u.probe.statuses),
              (std::vector<std::pair<unsigned, int>>{
                  {1, SimDfu::kOk}, {2, SimDfu::kOk}, {3, SimDfu::kOk}, {4, SimDfu::kOk}, {1, 0}}));
    // Function 5 makes the simulator restart and leave update mode.
    ASSERT_TRUE(u.data->SendDfuFunction5(0x01));
    EXPECT_TRUE(u.dfu->restarted());
    EXPECT_FALSE(u.dfu->in_update_mode());
}

TEST(DfuDataFeature, AFailedBlockStopsTheTransfer) {
    SimulatedUpdate u;
    ASSERT_TRUE(u.control->SetDfuControl(1, 0, true));
    // The third block (sequence 2, function 3) meets a device error.
    u.simulated->inject_error(5, 1, RequestFilter::for_function(SimDfu::kDataId, 3));
    const Bytes image = image_of(53);
    int status = -1;
    EXPECT_FALSE(transfer(*u.data, image, status));
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20NotAllowed);
    // Only the first two blocks (2 × 16 = 32 bytes) reached the simulator before the failing third
    // one.
    EXPECT_EQ(u.dfu->image(), Bytes(image.begin(), image.begin() + 32));
    EXPECT_EQ(sequence_of(u.probe.statuses),
              (std::vector<std::pair<unsigned, int>>{{1, SimDfu::kOk}, {2, SimDfu::kOk}}))
        << "nothing published for the failed block";

    // The device holds part of the image only.
    ASSERT_TRUE(u.data->SendDfuFunction4({SimDfu::kVerify}, status, nullptr));
    // A verify after the interrupted transfer still succeeds as a request; the incompleteness
    // shows up only in the status.
    EXPECT_EQ(status, SimDfu::kIncomplete);
    // Its asynchronous form fails its future with the request's error.
    u.simulated->inject_error(5, 1, RequestFilter::for_function(SimDfu::kDataId, 3));
    EXPECT_THROW(get_in_time(u.data->DfuCmdData_async(2, Bytes(16, 0))), PortixException);
}

// Rejections come back as a status in a successful reply, not as a request failure. Before update
// mode the status is kNotInUpdateMode. After announcing a 4-byte image, sequence 1 before sequence
// 0 gives kOutOfSequence, and 5 bytes at sequence 0 give kBeyondImage. None of these writes image
// data.
TEST(DfuDataFeature, TheSimulatedDeviceChecksTheSequenceAndTheMode) {
    SimulatedUpdate u;
    Result r = get_in_time(u.data->DfuCmdDataWithResult_async(0, {0x01}));
    EXPECT_EQ(r.status, SimDfu::kNotInUpdateMode);
    ASSERT_TRUE(u.control->SetDfuControl(1, 0, true));
    int status = -1;
    ASSERT_TRUE(u.data->SendDfuFunction4(start_command(4), status, nullptr));
    r = get_in_time(u.data->DfuCmdDataWithResult_async(1, {0x01}));
    EXPECT_EQ(r.status, SimDfu::kOutOfSequence);
    r = get_in_time(u.data->DfuCmdDataWithResult_async(0, {0x01, 0x02, 0x03, 0x04, 0x05}));
    EXPECT_EQ(r.status, SimDfu::kBeyondImage);
    EXPECT_TRUE(u.dfu->image().empty());
}

} // namespace
} // namespace ffbtest::features
