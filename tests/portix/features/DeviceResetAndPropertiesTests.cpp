// Device reset (0x1802), configurable device properties (0x1806) and
// configurable properties (0x1807): request frames, decoding, the chunked
// transfers and the lengths that come from the device. Expected bytes are
// worked out by hand from the wire formats.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <numeric>
#include <vector>

#include "features/power_lighting/Feature1802DeviceReset.hpp"
#include "features/power_lighting/Feature1806ConfigurableDeviceProperties.hpp"
#include "features/power_lighting/Feature1807ConfigurableProperties.hpp"
#include "tests/portix/features/WheelFeatureTestSupport.hpp"
#include "tests/sim/SimConfigurableProperties.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// Index that every fixture registers its feature under; request_frame builds the expected frames
// with the same value, so the frames only match while both use this constant.
constexpr std::uint8_t kIndex = 9;

// Bytes first, first + 1, ... (count of them).
Bytes counting(std::size_t count, std::uint8_t first = 0) {
    // The byte type wraps past 0xFF, so counting(3, 0xFE) gives FE FF 00. counting(4, 0xA0) gives
    // A0 A1 A2 A3.
    Bytes out(count);
    std::iota(out.begin(), out.end(), first);
    return out;
}

// a is taken by value, so the caller's vector is untouched and the extended copy is returned:
// join({0}, counting(3)) gives 00 00 01 02.
Bytes join(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

template <class T>
struct On {
    // The feature initializer reads device. This works because device is declared before feature
    // and so is built first from its default initializer; swapping the two fields would hand make
    // a null pointer.
    explicit On(int id) : feature(device->make<T>(id, kIndex)) {}
    std::shared_ptr<FakeDevice> device = ffbtest::features::make_device();
    std::shared_ptr<T> feature;
};

// ---- 0x1802 ----

TEST(DeviceResetFeature, ResetSendsFunctionZeroAndLeavesOnlyTheLastError) {
    // The empty payload makes the reset succeed, and exactly one frame goes out: function 0 with
    // no parameters.
    On<Feature1802DeviceReset> f(0x1802);
    f.device->script(FakeOutcome::payload({}));
    f.feature->Reset();
    EXPECT_EQ(f.device->frames(), std::vector<Bytes>{request_frame(kIndex, 0)});
    EXPECT_EQ(last_error_status().code, ErrorCode::Success);

    // A device error on the second call replaces the Success left by the first call. Only the
    // status of the latest request remains readable.
    f.device->script(FakeOutcome::device_error(5));
    f.feature->Reset();
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20NotAllowed);
}

// ---- 0x1806 ----

using DeviceProperties = Feature1806ConfigurableDeviceProperties;

TEST(ConfigurableDevicePropertiesFeature, RequestFrames) {
    // Captured by reference in the GetLimit case, so the lambda writes into this variable rather
    // than a copy.
    int limit = 0;
    const Bytes fourteen = counting(14, 0xA0);
    struct Case {
        const char* operation;
        std::function<bool(DeviceProperties&)> call;
        std::vector<Bytes> replies;
        std::vector<Bytes> frames;
    } cases[] = {
        {"GetLimit (cacheable)",
         [&](DeviceProperties& p) { return p.GetLimit(&limit); },
         {{0x0A}},
         {request_frame(kIndex, 0)}},
        {"WriteData(0, 40 bytes, 0)",
         [](DeviceProperties& p) { return p.WriteData(0, counting(40), 0); },
         {{}, {}, {}},
         {request_frame(kIndex, 1, join({0}, counting(15, 0))),
          request_frame(kIndex, 1, join({15}, counting(15, 15))),
          request_frame(kIndex, 1, join({30}, counting(10, 30)))}},
        {"WriteData(7, empty, 0)",
         [](DeviceProperties& p) { return p.WriteData(7, {}, 0); },
         {{}},
         {request_frame(kIndex, 1, {0x07})}},
        {"WriteData(3, 16 bytes, 2): the next offset is 15 x 3",
         [](DeviceProperties& p) { return p.WriteData(3, counting(16), 2); },
         {{}, {}},
         {request_frame(kIndex, 1, join({3}, counting(15))), request_frame(kIndex, 1, {45, 15})}},
        {"SetWithinLimit(200) under a limit of 10",
         [](DeviceProperties& p) { return p.SetWithinLimit(200); },
         {{0x0A}, {}},
         {request_frame(kIndex, 0), request_frame(kIndex, 2, {0x0A})}},
        {"SetWithinLimit(200) under a limit of 255",
         [](DeviceProperties& p) { return p.SetWithinLimit(200); },
         {{0xFF}, {}},
         {request_frame(kIndex, 0), request_frame(kIndex, 2, {0xC8})}},
        {"DevicePropertyCommand3(0x1234)",
         [](DeviceProperties& p) { return p.DevicePropertyCommand3(0x1234); },
         {{}},
         {request_frame(kIndex, 3, {0x34})}},
        {"SetDeviceProperty(3, true, 0x85, 14 bytes)",
         [&](DeviceProperties& p) { return p.SetDeviceProperty(3, true, 0x85, fourteen); },
         {{}},
         {request_frame(kIndex, 4, join({0x03, 0x85}, fourteen))}},
        {"SetDeviceProperty(3, false, 0x85, 14 bytes)",
         [&](DeviceProperties& p) { return p.SetDeviceProperty(3, false, 0x85, fourteen); },
         {{}},
         {request_frame(kIndex, 4, join({0x03, 0x05}, fourteen))}},
        {"SetDeviceProperty with 16 bytes sends the first 14",
         [](DeviceProperties& p) { return p.SetDeviceProperty(0x101, true, 1, counting(16, 1)); },
         {{}},
         {request_frame(kIndex, 4, join({0x01, 0x81}, counting(14, 1)))}},
        {"SetDeviceProperty with 3 bytes completes them with zeros",
         [](DeviceProperties& p) {
             // Three data bytes fill only part of the 14-byte field, so the expected frame ends
             // with 11 zero bytes after them.
             return p.SetDeviceProperty(2, false, 0, {7, 8, 9});
         },
         {{}},
         {request_frame(kIndex, 4, join({0x02, 0x00, 7, 8, 9}, Bytes(11, 0)))}},
        {"GetDeviceProperty(7, true, 0x13)",
         [](DeviceProperties& p) {
             // These are inputs here: the request carries id 7 and 0x80 | 0x13 = 0x93. The flag
             // sets the top bit of the sub byte, just as SetDeviceProperty does.
             int id = 7;
             bool flag = true;
             int sub = 0x13;
             Bytes data;
             return p.GetDeviceProperty(&id, &flag, &sub, data);
         },
         {{}},
         {request_frame(kIndex, 5, {0x07, 0x93})}},
    };
    // Each case gets a fresh fixture. A cached limit or a leftover reply from one case therefore
    // cannot affect the next. The replies are scripted in order, one for each expected frame.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        On<DeviceProperties> f(0x1806);
        f.device->script_payloads(c.replies);
        EXPECT_TRUE(c.call(*f.feature));
        EXPECT_EQ(f.device->frames(), c.frames);
        // Byte 3 of a frame carries the function number in its high nibble. Only function-0
        // requests (the limit read, including the one that SetWithinLimit makes first) are
        // expected with cache mode 1; every other first request is expected with 0.
        EXPECT_EQ(f.device->requests().at(0).cache_mode, c.frames[0][3] >> 4 == 0 ? 1 : 0);
    }
}

TEST(ConfigurableDevicePropertiesFeature, DecodesLimitAndProperty) {
    On<DeviceProperties> f(0x1806);
    // The two replies are used in order: 0xC8 answers GetLimit, and the 16-byte property reply
    // answers GetDeviceProperty.
    f.device->script_payloads({{0xC8}, join({0x09, 0x85}, counting(14, 0x30))});
    int limit = -1;
    ASSERT_TRUE(f.feature->GetLimit(&limit));
    EXPECT_EQ(limit, 200);

    int id = 1;
    bool flag = false;
    int sub = 0;
    Bytes data{0xEE, 0xEE};
    ASSERT_TRUE(f.feature->GetDeviceProperty(&id, &flag, &sub, data));
    // 0x85 splits into its top bit, which gives the flag (true), and its low seven bits, which
    // give sub = 5.
    EXPECT_EQ(id, 9);
    EXPECT_TRUE(flag);
    EXPECT_EQ(sub, 5);
    EXPECT_EQ(data, counting(14, 0x30)) << "a short vector grows to the 14 bytes";

    // A longer vector keeps what lies past the 14 bytes.
    f.device->script(FakeOutcome::payload(join({0x02, 0x7F}, Bytes(14, 0x11))));
    // Only the first 14 elements are overwritten, so the two trailing 0xEE bytes must survive. A
    // sub byte of 0x7F has the top bit clear, so the flag comes back false.
    Bytes longer(16, 0xEE);
    ASSERT_TRUE(f.feature->GetDeviceProperty(&id, &flag, &sub, longer));
    EXPECT_EQ(id, 2);
    EXPECT_FALSE(flag);
    EXPECT_EQ(sub, 0x7F);
    EXPECT_EQ(longer, join(Bytes(14, 0x11), {0xEE, 0xEE}));
}

TEST(ConfigurableDevicePropertiesFeature, FailuresKeepOrClearTheOutputs) {
    On<DeviceProperties> f(0x1806);
    // GetLimit always writes: 0 on failure.
    f.device->script(FakeOutcome::device_error(5));
    int limit = 99;
    EXPECT_FALSE(f.feature->GetLimit(&limit));
    EXPECT_EQ(limit, 0);

    // SetWithinLimit sends nothing when the limit cannot be read.
    f.device->clear_requests();
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_FALSE(f.feature->SetWithinLimit(3));
    EXPECT_EQ(f.device->frames().size(), 1u);

    // A property reply shorter than its 16 bytes changes nothing.
    f.device->script(exact_reply({0x09, 0x85, 1, 2, 3}));
    int id = 1;
    bool flag = false;
    int sub = 4;
    Bytes data(14, 0xEE);
    // The error is reset first, so the CommandResponseTooShort checked below must come from this
    // call and not from the earlier device error.
    set_last_error_code(ErrorCode::Success);
    EXPECT_FALSE(f.feature->GetDeviceProperty(&id, &flag, &sub, data));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(id, 1);
    EXPECT_FALSE(flag);
    EXPECT_EQ(sub, 4);
    EXPECT_EQ(data, Bytes(14, 0xEE));
}

TEST(ConfigurableDevicePropertiesFeature, AFailedChunkEndsTheWrite) {
    // 40 bytes need three chunks of at most 15. The first chunk is answered, the second fails, and
    // the third must never be sent.
    On<DeviceProperties> f(0x1806);
    f.device->script(FakeOutcome::payload({}));
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_FALSE(f.feature->WriteData(0, counting(40), 0));
    EXPECT_EQ(last_error_status().code, ErrorCode::Vxp20NotAllowed);
    EXPECT_EQ(f.device->frames().size(), 2u) << "no third chunk";
}

TEST(ConfigurableDevicePropertiesFeature, RequestFailuresPassThrough) {
    On<DeviceProperties> f(0x1806);
    int i = 0;
    bool b = false;
    Bytes data;
    // Each entry gives the function number whose request is made to fail. For SetWithinLimit the
    // {0x05} reply lets the limit read succeed, so the failure lands on function 2.
    expect_request_failures(
        f.device, kIndex,
        {
            {"WriteData", 1, [&] { return f.feature->WriteData(0, {1}, 0); }},
            {"SetWithinLimit", 2, [&] { return f.feature->SetWithinLimit(1); }, {{0x05}}},
            {"DevicePropertyCommand3", 3, [&] { return f.feature->DevicePropertyCommand3(1); }},
            {"SetDeviceProperty", 4, [&] { return f.feature->SetDeviceProperty(1, b, 1, {}); }},
            {"GetDeviceProperty", 5,
             [&] { return f.feature->GetDeviceProperty(&i, &b, &i, data); }},
        });
}

// ---- 0x1807 ----

using Properties = Feature1807ConfigurableProperties;

// Status of a present, readable property of `size` bytes.
Bytes readable(std::uint16_t size) {
    // In the status byte, bit 0 means present, bit 1 readable and bit 2 blocked; the size follows
    // big-endian. So 0x03 is present and readable but not blocked, and readable(20) is 03 00 14.
    return {0x03, static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
}

TEST(ConfigurablePropertiesFeature, RequestFrames) {
    // Shared by reference with the ReadPropertyChunk and ReadProperty cases. Each call replaces
    // what earlier cases left in it.
    Bytes data;
    struct Case {
        const char* operation;
        std::function<bool(Properties&)> call;
        std::vector<Bytes> replies;
        std::vector<Bytes> frames;
    } cases[] = {
        {"GetPropertyStatus(5)",
         [](Properties& p) { return p.GetPropertyStatus(5, nullptr, nullptr, nullptr, nullptr); },
         {{}},
         {request_frame(kIndex, 0, {0x05})}},
        {"SelectProperty(5, 0x0102, 0x0304)",
         [](Properties& p) { return p.SelectProperty(5, 0x0102, 0x0304); },
         {{}},
         {request_frame(kIndex, 1, {0x05, 0x01, 0x02, 0x03, 0x04})}},
        {"ReadPropertyChunk",
         [&](Properties& p) { return p.ReadPropertyChunk(&data); },
         {{}},
         {request_frame(kIndex, 2)}},
        {"WritePropertyChunk(01 02 03)",
         [](Properties& p) {
             // The chunk goes out as given, three bytes, with no padding to a fixed length.
             return p.WritePropertyChunk({1, 2, 3});
         },
         {{}},
         {request_frame(kIndex, 3, {1, 2, 3})}},
        {"PropertyCommand4(0x1FF)",
         [](Properties& p) { return p.PropertyCommand4(0x1FF); },
         {{}},
         {request_frame(kIndex, 4, {0xFF})}},
        {"ReadProperty of 20 bytes",
         [&](Properties& p) { return p.ReadProperty(6, &data); },
         {readable(20), {}, counting(16), counting(16, 16)},
         {request_frame(kIndex, 0, {0x06}), request_frame(kIndex, 1, {0x06, 0, 0, 0, 0}),
          request_frame(kIndex, 2), request_frame(kIndex, 2)}},
        {"ReadProperty of 0 bytes",
         [&](Properties& p) { return p.ReadProperty(6, &data); },
         {readable(0), {}},
         {request_frame(kIndex, 0, {0x06}), request_frame(kIndex, 1, {0x06, 0, 0, 0, 0})}},
        {"WriteProperty of 33 bytes",
         [](Properties& p) { return p.WriteProperty(7, counting(33)); },
         {{0x01}, {}, {}, {}, {}},
         {request_frame(kIndex, 0, {0x07}), request_frame(kIndex, 1, {0x07, 0, 0, 0, 0}),
          request_frame(kIndex, 3, counting(16)), request_frame(kIndex, 3, counting(16, 16)),
          request_frame(kIndex, 3, {32})}},
        {"WriteProperty of nothing",
         [](Properties& p) { return p.WriteProperty(7, {}); },
         {{0x01}, {}},
         {request_frame(kIndex, 0, {0x07}), request_frame(kIndex, 1, {0x07, 0, 0, 0, 0})}},
        {"WriteProperty of a read-blocked, unreadable property",
         [](Properties& p) { return p.WriteProperty(7, {0xAA}); },
         {{0x05}, {}, {}},
         {request_frame(kIndex, 0, {0x07}), request_frame(kIndex, 1, {0x07, 0, 0, 0, 0}),
          request_frame(kIndex, 3, {0xAA})}},
    };
    // Every operation must succeed on its scripted replies. The whole frame sequence must match,
    // covering status, select, and the chunk count that follows from the status size: 20 bytes
    // take two 16-byte reads, and 33 bytes take writes of 16, 16 and 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        On<Properties> f(0x1807);
        f.device->script_payloads(c.replies);
        EXPECT_TRUE(c.call(*f.feature));
        EXPECT_EQ(f.device->frames(), c.frames);
        // No scripted reply may be left over. This catches an operation that sends fewer requests
        // than its replies expect.
        EXPECT_EQ(f.device->scripted_left(), 0u);
    }
}

TEST(ConfigurablePropertiesFeature, DecodesStatusAndProperty) {
    struct Case {
        const char* what;
        Bytes reply;
        bool blocked, readable, present;
        std::uint16_t size;
    } cases[] = {
        {"all three, size 0x0102", {0x07, 0x01, 0x02}, true, true, true, 0x0102},
        {"other bits only", {0xF8, 0xFF, 0xFF}, false, false, false, 0xFFFF},
        {"present only", {0x01, 0x00, 0x14}, false, false, true, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        On<Properties> f(0x1807);
        f.device->script(FakeOutcome::payload(c.reply));
        // Each output starts as the opposite of its expected value, and size starts at 0x5555. A
        // check can therefore only pass if GetPropertyStatus really wrote the output. The 0xF8
        // case shows that bits above bit 2 set none of the flags.
        bool blocked = !c.blocked;
        bool is_readable = !c.readable;
        bool present = !c.present;
        std::uint16_t size = 0x5555;
        ASSERT_TRUE(f.feature->GetPropertyStatus(1, &blocked, &is_readable, &present, &size));
        EXPECT_EQ(blocked, c.blocked);
        EXPECT_EQ(is_readable, c.readable);
        EXPECT_EQ(present, c.present);
        EXPECT_EQ(size, c.size);
    }

    On<Properties> f(0x1807);
    // For a 20-byte property the result keeps all 16 bytes of the first chunk and only 4 of the
    // second. The earlier {0xEE} content is discarded, not appended to.
    f.device->script_payloads({readable(20), {}, counting(16), counting(16, 16)});
    Bytes data{0xEE};
    ASSERT_TRUE(f.feature->ReadProperty(6, &data));
    EXPECT_EQ(data, counting(20)) << "16 bytes of the first chunk, 4 of the second";

    // Unlike ReadProperty, a single chunk read returns the full padded payload, with no size from
    // a status to trim it.
    f.device->script(FakeOutcome::payload({0x42}));
    ASSERT_TRUE(f.feature->ReadPropertyChunk(&data));
    EXPECT_EQ(data, join({0x42}, Bytes(15, 0))) << "the whole padded payload";
}

TEST(ConfigurablePropertiesFeature, RefusesPropertiesItMayNotTouch) {
    struct Case {
        const char* what;
        std::function<bool(Properties&, Bytes*)> call;
        Bytes status;
    } cases[] = {
        {"read a read-blocked property",
         [](Properties& p, Bytes* d) { return p.ReadProperty(2, d); },
         {0x07, 0, 4}},
        {"read an unreadable property",
         [](Properties& p, Bytes* d) { return p.ReadProperty(2, d); },
         {0x01, 0, 4}},
        {"read an absent property",
         [](Properties& p, Bytes* d) { return p.ReadProperty(2, d); },
         {0x02, 0, 4}},
        {"write an absent property",
         [](Properties& p, Bytes*) { return p.WriteProperty(2, {1}); },
         {0x06, 0, 4}},
    };
    // Reading needs a property that is present, readable and not blocked; writing needs only
    // presence. Status 0x06 is readable and blocked but absent. Each refusal sends just the status
    // request, sets Failure and leaves data untouched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        On<Properties> f(0x1807);
        f.device->script(FakeOutcome::payload(c.status));
        Bytes data{0xEE};
        EXPECT_FALSE(c.call(*f.feature, &data));
        EXPECT_EQ(last_error_status().code, ErrorCode::Failure);
        EXPECT_EQ(f.device->frames(), std::vector<Bytes>{request_frame(kIndex, 0, {0x02})});
        EXPECT_EQ(data, Bytes{0xEE});
    }
}

TEST(ConfigurablePropertiesFeature, ChunksShorterThanTheirShareAreNotReadPastTheirEnd) {
    struct Case {
        const char* what;
        std::uint16_t size;
        FakeOutcome chunk;
        bool ok;
        Bytes data;
    } cases[] = {
        {"five bytes for a 20-byte property", 20, exact_reply(counting(5)), false, {}},
        {"three bytes for a 3-byte property", 3, exact_reply(counting(3)), true, counting(3)},
        {"three bytes for a 4-byte property", 4, exact_reply(counting(3)), false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case scripts status and select replies, then one chunk reply shorter than 16 bytes.
        // A 20-byte property expects 16 bytes from its first chunk and gets 5, so the read fails.
        // A 3-byte property needs only 3, so it succeeds. A 4-byte property needs 4, so 3 fall
        // short.
        On<Properties> f(0x1807);
        f.device->script_payloads({readable(c.size), {}});
        f.device->script(c.chunk);
        Bytes data;
        EXPECT_EQ(f.feature->ReadProperty(1, &data), c.ok);
        EXPECT_EQ(last_error_status().code,
                  c.ok ? ErrorCode::Success : ErrorCode::CommandResponseTooShort);
        EXPECT_EQ(data, c.data);
        // Three frames in every case: status, select and the one chunk read. Even the successful
        // 3-byte case needs no second chunk.
        EXPECT_EQ(f.device->frames().size(), 3u);
    }
}

TEST(ConfigurablePropertiesFeature, AFailedChunkEndsTheTransfer) {
    On<Properties> f(0x1807);
    // 40 bytes need three chunks. The first returns 16 bytes and the second fails, so the read
    // stops at four frames with the 16 bytes already read.
    f.device->script_payloads({readable(40), {}, counting(16)});
    f.device->script(FakeOutcome::device_error(5));
    Bytes data;
    EXPECT_FALSE(f.feature->ReadProperty(1, &data));
    EXPECT_EQ(data, counting(16)) << "the chunks read so far";
    EXPECT_EQ(f.device->frames().size(), 4u);

    f.device->clear_requests();
    // The 0x01 status (present) permits the write. The select and the first 16-byte chunk are
    // answered and the second chunk fails, so 48 bytes stop after four frames.
    f.device->script_payloads({{0x01}, {}, {}});
    f.device->script(FakeOutcome::device_error(5));
    EXPECT_FALSE(f.feature->WriteProperty(1, counting(48)));
    EXPECT_EQ(f.device->frames().size(), 4u) << "no third chunk";
}

TEST(ConfigurablePropertiesFeature, PropertiesRoundTripThroughTheSimulatedDevice) {
    auto simulated = std::make_shared<SimulatedVxpDevice>();
    auto stored = install_configurable_properties(
        *simulated, {{4, {true, true, false, counting(20)}}, {5, {true, false, true, {}}}});
    auto device = ffbtest::features::make_device();
    // Requests made through the fake device are forwarded to the simulated one. The feature index
    // is taken from the simulated device, not kIndex.
    device->forward_to(simulated);
    auto properties = device->make<Properties>(0x1807, *simulated->index_of(0x1807));

    Bytes data;
    ASSERT_TRUE(properties->ReadProperty(4, &data));
    EXPECT_EQ(data, counting(20));
    // Writing 40 bytes over a 20-byte property replaces the stored data entirely. The following
    // read returns all 40, because the size comes from a fresh status.
    ASSERT_TRUE(properties->WriteProperty(4, counting(40, 100)));
    EXPECT_EQ(stored->data(4), counting(40, 100));
    ASSERT_TRUE(properties->ReadProperty(4, &data));
    EXPECT_EQ(data, counting(40, 100));

    // Read-blocked and unreadable, but writable.
    EXPECT_FALSE(properties->ReadProperty(5, &data));
    EXPECT_EQ(last_error_status().code, ErrorCode::Failure);
    ASSERT_TRUE(properties->WriteProperty(5, {1, 2, 3}));
    EXPECT_EQ(stored->data(5), (Bytes{1, 2, 3}));
}

TEST(ConfigurablePropertiesFeature, RequestFailuresPassThrough) {
    On<Properties> f(0x1807);
    Bytes data;
    // The composite operations fail either at their status read (function 0), or, once a usable
    // status is scripted ahead, at the select (function 1).
    expect_request_failures(
        f.device, kIndex,
        {
            {"GetPropertyStatus", 0,
             [&] { return f.feature->GetPropertyStatus(1, nullptr, nullptr, nullptr, nullptr); }},
            {"SelectProperty", 1, [&] { return f.feature->SelectProperty(1, 0, 0); }},
            {"ReadPropertyChunk", 2, [&] { return f.feature->ReadPropertyChunk(&data); }},
            {"WritePropertyChunk", 3, [&] { return f.feature->WritePropertyChunk({1}); }},
            {"PropertyCommand4", 4, [&] { return f.feature->PropertyCommand4(1); }},
            {"ReadProperty's status", 0, [&] { return f.feature->ReadProperty(1, &data); }},
            {"ReadProperty's select",
             1,
             [&] { return f.feature->ReadProperty(1, &data); },
             {readable(4)}},
            {"WriteProperty's select",
             1,
             [&] { return f.feature->WriteProperty(1, {1}); },
             {{0x01}}},
        });
}

} // namespace
} // namespace ffbtest::features
