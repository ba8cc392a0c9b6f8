// Device name and type (0x0005) and friendly name (0x0007): names gathered in
// chunks at byte offsets, and friendly names written in 15-byte chunks that
// never split a UTF-8 character.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/LastError.hpp"
#include "features/device_info/Feature0005DeviceNameType.hpp"
#include "features/device_info/Feature0007DeviceFriendlyName.hpp"
#include "tests/portix/features/FrameTableSupport.hpp"
#include "tests/sim/SimDeviceNames.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// Each feature's expected frames use its own index.
constexpr std::uint8_t kNameIndex = 0x05;
constexpr std::uint8_t kFriendlyIndex = 0x07;

// The raw bytes of the string, with no terminator.
Bytes ascii(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

// A padded read chunk of 0x0007: one leading byte, then the name bytes.
Bytes friendly_chunk(const std::string& s) {
    Bytes out{0x00};
    out.insert(out.end(), s.begin(), s.end());
    return out;
}

// The parameters of one written chunk: offset, then 15 zero-filled name bytes.
Bytes written_chunk(std::uint8_t offset, const Bytes& name) {
    Bytes out{offset};
    out.insert(out.end(), name.begin(), name.end());
    // resize pads a short name with zeros up to offset plus 15 bytes, and would cut a longer one.
    out.resize(16, 0x00);
    return out;
}

// device is declared first, so it already exists when the feature's initializer calls make; the
// same holds for FriendlyFixture.
struct NameFixture {
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<Feature0005DeviceNameType> feature =
        device->make<Feature0005DeviceNameType>(0x0005, kNameIndex);
};

struct FriendlyFixture {
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<Feature0007DeviceFriendlyName> feature =
        device->make<Feature0007DeviceFriendlyName>(0x0007, kFriendlyIndex);
};

// 0x0005 functions are 0 for the length, 1 for a chunk at an offset and 2 for the type;
// GetDeviceTypeByte shares function 2 with GetDeviceType. GetDeviceName asks for the length, then
// for chunks at 16-byte steps until the length is covered, so 20 bytes need offsets 0 and 16. A
// length of 0 stops after the first request.
TEST(DeviceNameTypeFeature, RequestFrames) {
    int value = 0;
    std::vector<Byte> chunk;
    std::string name;
    expect_frames<Feature0005DeviceNameType>(
        0x0005, kNameIndex,
        {
            {"GetDeviceNameLength",
             [&](auto& f) { return f.GetDeviceNameLength(&value); },
             {{0x03}},
             {request_frame(kNameIndex, 0)},
             1},
            {"GetDeviceNameChunk(0x10)",
             [&](auto& f) { return f.GetDeviceNameChunk(0x10, &chunk); },
             {ascii("x")},
             {request_frame(kNameIndex, 1, {0x10})},
             1},
            {"GetDeviceType",
             [&](auto& f) { return f.GetDeviceType(&value); },
             {{0x01}},
             {request_frame(kNameIndex, 2)},
             1},
            {"GetDeviceTypeByte(null)",
             [](auto& f) { return f.GetDeviceTypeByte(nullptr); },
             {{0x01}},
             {request_frame(kNameIndex, 2)},
             1},
            {"GetDeviceName of 20 bytes: offsets 0 and 16",
             [&](auto& f) { return f.GetDeviceName(&name); },
             {{20}, ascii("Racing Wheel Pro"), ascii("ABCD")},
             {request_frame(kNameIndex, 0), request_frame(kNameIndex, 1, {0x00}),
              request_frame(kNameIndex, 1, {0x10})},
             1},
            {"GetDeviceName of length 0: one request",
             [&](auto& f) { return f.GetDeviceName(&name); },
             {{0}},
             {request_frame(kNameIndex, 0)},
             1},
        });
}

TEST(DeviceNameTypeFeature, GathersTheNameInChunks) {
    // The first case takes 16 + 16 bytes and cuts them to the length 20, giving "...ABCD". The
    // second stops at the first zero of a padded one-letter chunk, giving 17 characters. The third
    // uses exact three-byte chunks, so the next offset is 3 and the second chunk is cut at 5.
    struct Case {
        const char* what;
        std::vector<FakeOutcome> replies;
        std::string name;
        std::vector<Bytes> frames;
    } cases[] = {
        {"cut to the length",
         {FakeOutcome::payload({20}), FakeOutcome::payload(ascii("Racing Wheel Pro")),
          FakeOutcome::payload(ascii("ABCDEFGHIJKLMNOP"))},
         "Racing Wheel ProABCD",
         {}},
        {"cut at the first zero byte",
         {FakeOutcome::payload({20}), FakeOutcome::payload(ascii("Racing Wheel Pro")),
          FakeOutcome::payload(ascii("X"))},
         "Racing Wheel ProX",
         {}},
        {"short chunks advance the offset by what they carried",
         {FakeOutcome::payload({5}), exact_reply(ascii("abc")), exact_reply(ascii("de!"))},
         "abcde",
         {request_frame(kNameIndex, 0), request_frame(kNameIndex, 1, {0x00}),
          request_frame(kNameIndex, 1, {0x03})}},
        {"length 0", {FakeOutcome::payload({0})}, "", {request_frame(kNameIndex, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NameFixture f;
        for (const auto& r : c.replies) {
            f.device->script(r);
        }
        // "before" shows that the name is replaced rather than appended to, down to an empty
        // string for length 0.
        std::string name = "before";
        EXPECT_TRUE(f.feature->GetDeviceName(&name));
        EXPECT_EQ(name, c.name);
        // Rows that list no frames check only the name.
        if (!c.frames.empty()) {
            EXPECT_EQ(f.device->frames(), c.frames);
        }
    }
}

TEST(DeviceNameTypeFeature, DecodesLengthTypeAndChunk) {
    NameFixture f;
    // Replies are consumed in call order: length, type, type byte, then the chunk.
    f.device->script_payloads({{0xC8}, {0x83}, {0x83}, ascii("Wheel")});
    int length = 0;
    ASSERT_TRUE(f.feature->GetDeviceNameLength(&length));
    EXPECT_EQ(length, 200) << "zero-extended";
    int type = 0;
    ASSERT_TRUE(f.feature->GetDeviceType(&type));
    EXPECT_EQ(type, 0x83);
    std::uint8_t type_byte = 0;
    ASSERT_TRUE(f.feature->GetDeviceTypeByte(&type_byte));
    EXPECT_EQ(type_byte, 0x83);
    // 9 9 9 must vanish: the expected chunk is the 16-byte zero-padded payload, with nothing from
    // before.
    std::vector<Byte> chunk{9, 9, 9};
    ASSERT_TRUE(f.feature->GetDeviceNameChunk(0, &chunk));
    Bytes expected = ascii("Wheel");
    expected.resize(16, 0);
    EXPECT_EQ(chunk, expected) << "the whole payload replaces the old contents";
}

TEST(DeviceNameTypeFeature, RequestFailuresPassThrough) {
    NameFixture f;
    int value = 0;
    std::string name;
    std::vector<Byte> chunk;
    // The second-chunk row scripts the length and the first chunk, so only the request at offset
    // 16 fails.
    expect_request_failures(
        f.device, kNameIndex,
        {
            {"GetDeviceNameLength", 0, [&] { return f.feature->GetDeviceNameLength(&value); }},
            {"GetDeviceName", 0, [&] { return f.feature->GetDeviceName(&name); }},
            {"GetDeviceName, second chunk",
             1,
             [&] { return f.feature->GetDeviceName(&name); },
             {{20}, ascii("Racing Wheel Pro")}},
            {"GetDeviceNameChunk", 1, [&] { return f.feature->GetDeviceNameChunk(0, &chunk); }},
            {"GetDeviceType", 2, [&] { return f.feature->GetDeviceType(&value); }},
            {"GetDeviceTypeByte", 2, [&] { return f.feature->GetDeviceTypeByte(nullptr); }},
        });
}

TEST(DeviceFriendlyNameFeature, RequestFrames) {
    std::uint16_t length = 0;
    std::vector<Byte> chunk;
    std::string name;
    const Bytes lengths{5, 20, 7};
    const Bytes long_name = ascii(std::string(31, 'n'));
    // 0x0007 functions are 0 for the lengths, 1 for a current chunk, 2 for a default chunk, 3 for
    // a write and 4 for a reset. The lengths reply holds the current length, the most bytes a
    // write may carry, and the default length. GetFriendlyName sends only the low byte 0x13 of
    // 0x0113. Reads go in 15-byte steps (offsets 0 and 15 for 20 bytes), and 31 bytes under a
    // limit of 32 are written as 15, 15 and 1.
    expect_frames<Feature0007DeviceFriendlyName>(
        0x0007, kFriendlyIndex,
        {
            {"GetFriendlyNameLength",
             [&](auto& f) { return f.GetFriendlyNameLength(&length, nullptr, nullptr); },
             {lengths},
             {request_frame(kFriendlyIndex, 0)}},
            {"GetFriendlyName(0x0113): its low byte",
             [&](auto& f) { return f.GetFriendlyName(0x0113, &chunk); },
             {friendly_chunk("x")},
             {request_frame(kFriendlyIndex, 1, {0x13})}},
            {"GetDefaultFriendlyName(2)",
             [&](auto& f) { return f.GetDefaultFriendlyName(2, &chunk); },
             {friendly_chunk("x")},
             {request_frame(kFriendlyIndex, 2, {0x02})}},
            {"SetFriendlyName(3, 01 02)",
             [](auto& f) {
                 // SetFriendlyName sends the offset followed by the given bytes unpadded, unlike
                 // the 16-byte chunks of WriteFriendlyName.
                 return f.SetFriendlyName(3, {0x01, 0x02});
             },
             {{}},
             {request_frame(kFriendlyIndex, 3, {0x03, 0x01, 0x02})}},
            {"ResetFriendlyName",
             [](auto& f) { return f.ResetFriendlyName(); },
             {{}},
             {request_frame(kFriendlyIndex, 4)}},
            {"ReadFriendlyName of 20 bytes: offsets 0 and 15",
             [&](auto& f) { return f.ReadFriendlyName(&name); },
             {{20, 20, 7}, friendly_chunk("My racing wheel"), friendly_chunk("s 2nd")},
             {request_frame(kFriendlyIndex, 0), request_frame(kFriendlyIndex, 1, {0x00}),
              request_frame(kFriendlyIndex, 1, {0x0F})}},
            {"ReadDefaultFriendlyName of 7 bytes",
             [&](auto& f) { return f.ReadDefaultFriendlyName(&name); },
             {lengths, friendly_chunk("Default")},
             {request_frame(kFriendlyIndex, 0), request_frame(kFriendlyIndex, 2, {0x00})}},
            {"WriteFriendlyName(ABC)",
             [](auto& f) { return f.WriteFriendlyName("ABC"); },
             {lengths, {}},
             {request_frame(kFriendlyIndex, 0),
              request_frame(kFriendlyIndex, 3, written_chunk(0, ascii("ABC")))}},
            {"WriteFriendlyName of 31 bytes: offsets 0, 15 and 30",
             [&](auto& f) { return f.WriteFriendlyName(std::string(31, 'n')); },
             {{0, 32, 0}, {}, {}, {}},
             {request_frame(kFriendlyIndex, 0),
              request_frame(kFriendlyIndex, 3, written_chunk(0, Bytes(15, 'n'))),
              request_frame(kFriendlyIndex, 3, written_chunk(15, Bytes(15, 'n'))),
              request_frame(kFriendlyIndex, 3, written_chunk(30, Bytes(1, 'n')))}},
            {"WriteFriendlyName of nothing: the length request only",
             [](auto& f) { return f.WriteFriendlyName(""); },
             {lengths},
             {request_frame(kFriendlyIndex, 0)}},
        });
}

TEST(DeviceFriendlyNameFeature, WritesWholeUtf8CharactersWithinTheDevicesLimit) {
    // "abc" and the three bytes of U+20AC.
    const std::string euro = "abc\xE2\x82\xAC";
    // Writing stops at the device's limit and backs up to the start of any UTF-8 character that
    // would cross it. The euro sign starts at byte 3 and ends at 6, so a limit of 4 drops it and 6
    // keeps it. C3 A9 at byte 2 needs 2 bytes, ending at 4 > 3. A four-byte character at the start
    // under a limit of 3 leaves nothing, and then only the length request is sent.
    struct Case {
        const char* what;
        std::string name;
        std::uint8_t max;
        std::vector<Bytes> chunks;
    } cases[] = {
        {"a character that would cross the limit is dropped whole",
         euro,
         4,
         {written_chunk(0, ascii("abc"))}},
        {"a character that ends at the limit stays", euro, 6, {written_chunk(0, ascii(euro))}},
        {"a two-byte character cut after its lead byte",
         "ab\xC3\xA9",
         3,
         {written_chunk(0, ascii("ab"))}},
        {"a four-byte character at the start", "\xF0\x9F\x98\x80z", 3, {}},
        {"a name longer than the limit sends only what fits",
         "abcdefghij",
         4,
         {written_chunk(0, ascii("abcd"))}},
        {"the limit falls in the second chunk",
         std::string(20, 'q'),
         17,
         {written_chunk(0, Bytes(15, 'q')), written_chunk(15, Bytes(2, 'q'))}},
        {"a limit of 0 writes nothing", "abc", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FriendlyFixture f;
        // The second lengths byte sets the limit; the two empty replies cover the two chunks the
        // longest case sends.
        f.device->script_payloads({{0, c.max, 0}, {}, {}});
        // WriteFriendlyName returns true even when the limit leaves nothing to send.
        EXPECT_TRUE(f.feature->WriteFriendlyName(c.name));
        std::vector<Bytes> expected{request_frame(kFriendlyIndex, 0)};
        for (const auto& chunk : c.chunks) {
            expected.push_back(request_frame(kFriendlyIndex, 3, chunk));
        }
        EXPECT_EQ(f.device->frames(), expected);
    }
}

// WholeSequences returns how many bytes to keep: up to count and no more than max, cut back before
// a lead byte whose sequence would end past max. F8 and FC leads count as five- and six-byte
// sequences. FC at 0 would end at 6 > 5, so 0 bytes are kept; F8 at 0 ends at 5, so all 5 stay.
// Lone continuation bytes never cause a cut.
TEST(DeviceFriendlyNameFeature, KeepsSequencesWhole) {
    struct Case {
        std::string name;
        std::size_t count;
        std::size_t max;
        std::size_t kept;
    } cases[] = {
        {"abc", 3, 3, 3},
        {"ab\xE2\x82", 4, 4, 2},   // lead at 2 needs 3 bytes: ends at 5 > 4
        {"ab\xE2\x82", 4, 20, 4},  // a broken sequence inside the limit stays
        {"\x82\x82\x82", 3, 3, 3}, // no lead byte at all
        {"a\x82\x82", 3, 3, 3},    // an ASCII byte before any lead
        {"\xFC\x80\x80\x80\x80\x80", 6, 5, 0},
        {"\xF8\x80\x80\x80\x80", 5, 5, 5},
        {"", 0, 10, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Feature0007DeviceFriendlyName::WholeSequences(c.name, c.count, c.max), c.kept);
    }
}

// A chunk whose first name byte is zero ends the read even when the length (40) asks for more, so
// no third chunk is requested. The default name uses the third lengths byte and function 2.
TEST(DeviceFriendlyNameFeature, ReadsNames) {
    struct Case {
        const char* what;
        std::vector<Bytes> replies;
        bool use_default;
        std::string name;
        std::size_t requests;
    } cases[] = {
        {"20 bytes in two chunks, cut to the length",
         {{20, 32, 0}, friendly_chunk("My racing wheel"), friendly_chunk("s 2nd")},
         false,
         "My racing wheels 2nd",
         3},
        {"a chunk that begins with zero ends the name",
         {{40, 32, 0}, friendly_chunk("My racing wheel"), friendly_chunk("")},
         false,
         "My racing wheel",
         3},
        {"the default name by its own length and function",
         {{0, 32, 7}, friendly_chunk("Default")},
         true,
         "Default",
         2},
        {"length 0", {{0, 32, 0}}, false, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FriendlyFixture f;
        f.device->script_payloads(c.replies);
        std::string name = "before";
        EXPECT_TRUE(c.use_default ? f.feature->ReadDefaultFriendlyName(&name)
                                  : f.feature->ReadFriendlyName(&name));
        EXPECT_EQ(name, c.name);
        // frames() counts the length request plus one request per chunk read.
        EXPECT_EQ(f.device->frames().size(), c.requests);
    }
}

TEST(DeviceFriendlyNameFeature, ShortRepliesAndMissingOutputs) {
    FriendlyFixture f;
    std::vector<Byte> chunk{7};
    // Fifteen bytes are one short of the leading byte plus 15 name bytes.
    f.device->script(exact_reply(Bytes(15, 'x')));
    EXPECT_FALSE(f.feature->GetFriendlyName(0, &chunk));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    EXPECT_EQ(chunk, Bytes{7}) << "untouched";

    f.device->script(exact_reply(friendly_chunk("abcdefghijklmno")));
    EXPECT_TRUE(f.feature->GetDefaultFriendlyName(0, &chunk));
    // The leading byte is dropped, and the 15 name bytes become the chunk.
    EXPECT_EQ(chunk, ascii("abcdefghijklmno"));

    std::uint16_t a = 1, b = 2, c = 3;
    f.device->script(FakeOutcome::payload({4, 5, 6}));
    ASSERT_TRUE(f.feature->GetFriendlyNameLength(&a, &b, &c));
    // Each lengths byte is widened into its own uint16 output.
    EXPECT_EQ((std::vector<int>{a, b, c}), (std::vector<int>{4, 5, 6}));

    // A null string: the length is asked for, then nothing else and no error.
    f.device->clear_requests();
    f.device->script(FakeOutcome::payload({20, 32, 0}));
    EXPECT_FALSE(f.feature->ReadFriendlyName(nullptr));
    EXPECT_EQ(last_error_status().code, ErrorCode::Success);
    EXPECT_EQ(f.device->frames().size(), 1u);
}

TEST(DeviceFriendlyNameFeature, RequestFailuresPassThrough) {
    FriendlyFixture f;
    std::string name;
    std::vector<Byte> chunk;
    const Bytes lengths{20, 32, 7};
    // WriteFriendlyName can fail at function 0, before writing, or at function 3, after the
    // lengths reply has been scripted.
    expect_request_failures(
        f.device, kFriendlyIndex,
        {
            {"GetFriendlyNameLength", 0,
             [&] { return f.feature->GetFriendlyNameLength(nullptr, nullptr, nullptr); }},
            {"ReadFriendlyName", 0, [&] { return f.feature->ReadFriendlyName(&name); }},
            {"ReadFriendlyName, first chunk",
             1,
             [&] { return f.feature->ReadFriendlyName(&name); },
             {lengths}},
            {"ReadDefaultFriendlyName, first chunk",
             2,
             [&] { return f.feature->ReadDefaultFriendlyName(&name); },
             {lengths}},
            {"GetFriendlyName", 1, [&] { return f.feature->GetFriendlyName(0, &chunk); }},
            {"GetDefaultFriendlyName", 2,
             [&] { return f.feature->GetDefaultFriendlyName(0, &chunk); }},
            {"WriteFriendlyName", 0, [&] { return f.feature->WriteFriendlyName("abc"); }},
            {"WriteFriendlyName, first chunk",
             3,
             [&] { return f.feature->WriteFriendlyName("abc"); },
             {lengths}},
            {"SetFriendlyName", 3, [&] { return f.feature->SetFriendlyName(0, {1}); }},
            {"ResetFriendlyName", 4, [&] { return f.feature->ResetFriendlyName(); }},
        });
}

// ---- against the simulated device ----

struct SimulatedNames {
    // Installs the name services on the simulated device and forwards the fake device's requests
    // to it. Both features are then made at the indexes the simulation registered for them, so
    // every request is answered by the simulation.
    explicit SimulatedNames(DeviceNamesOptions options = {}) {
        names = install_device_names(*simulated, std::move(options));
        device->forward_to(simulated);
        name_type = device->make<IFeature0005DeviceNameType>(
            0x0005, *simulated->index_of(SimDeviceNames::kNameTypeId));
        friendly = device->make<IFeature0007DeviceFriendlyName>(
            0x0007, *simulated->index_of(SimDeviceNames::kFriendlyNameId));
    }
    std::shared_ptr<SimulatedVxpDevice> simulated = std::make_shared<SimulatedVxpDevice>();
    std::shared_ptr<SimDeviceNames> names;
    std::shared_ptr<FakeDevice> device = make_device();
    std::shared_ptr<IFeature0005DeviceNameType> name_type;
    std::shared_ptr<IFeature0007DeviceFriendlyName> friendly;
};

TEST(DeviceNameFeaturesSimulated, ReadTheBuiltInName) {
    SimulatedNames s;
    std::string name;
    ASSERT_TRUE(s.name_type->GetDeviceName(&name));
    // The name and type come from the simulation's built-in data.
    EXPECT_EQ(name, "Simulated Racing Wheel");
    int type = 0;
    ASSERT_TRUE(s.name_type->GetDeviceType(&type));
    EXPECT_EQ(type, 0x08);
}

TEST(DeviceNameFeaturesSimulated, WriteReadAndResetTheFriendlyName) {
    DeviceNamesOptions options;
    // A limit of 20 makes the write below stop before its three-byte character.
    options.max_friendly_name = 20;
    SimulatedNames s(options);
    std::string name;
    ASSERT_TRUE(s.friendly->ReadFriendlyName(&name));
    EXPECT_EQ(name, "My wheel");

    // 19 ASCII bytes and a three-byte character that would end at byte 22.
    ASSERT_TRUE(s.friendly->WriteFriendlyName("Left cockpit wheel \xE2\x80\x94"));
    // The simulation holds exactly the 19 bytes that were written.
    EXPECT_EQ(s.names->current_friendly_name(), "Left cockpit wheel ");
    ASSERT_TRUE(s.friendly->ReadFriendlyName(&name));
    EXPECT_EQ(name, "Left cockpit wheel ");

    // Reset brings back the default name, which then reads the same through both the current and
    // the default functions.
    ASSERT_TRUE(s.friendly->ResetFriendlyName());
    ASSERT_TRUE(s.friendly->ReadFriendlyName(&name));
    EXPECT_EQ(name, "Racing Wheel");
    std::string default_name;
    ASSERT_TRUE(s.friendly->ReadDefaultFriendlyName(&default_name));
    EXPECT_EQ(default_name, "Racing Wheel");
}

} // namespace
} // namespace ffbtest::features
