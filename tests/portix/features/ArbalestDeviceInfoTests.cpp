// Arbalest device information (0x0100) and device name (0x0101): version
// gates that send nothing, fixed records zero-filled from short replies, and
// length-byte strings that keep the length the device gave without reading
// past its reply.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/Subscriber.hpp"
#include "features/arbalest/interfaces/IFeature0100DeviceInfo.hpp"
#include "features/arbalest/interfaces/IFeature0101DeviceName.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/ArbalestFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using Info = IIFeature0100DeviceInfo;
using Name = IIFeature0101DeviceName;
using std::string_literals::operator""s;

// Feature index that every Info fixture is built at; each expected request frame for 0x0100 is
// built from it through frame().
constexpr std::uint8_t kInfoIndex = 0x02;
constexpr std::uint8_t kNameIndex = 0x03;

// Builds a fresh fake device and a 0x0100 feature at kInfoIndex with the given feature version;
// the version defaults to 0, so tests of version-gated calls must pass their own.
struct InfoFixture {
    explicit InfoFixture(int version = 0)
        : info(make_arbalest<IFeature0100DeviceInfo>(device, 0x0100, kInfoIndex, version)) {}
    // Declared before info so it is initialised first: members initialise in declaration order,
    // and info's initializer reads device, so moving this below info would hand make_arbalest an
    // empty pointer.
    std::shared_ptr<FakeDevice> device = make_arbalest_device();
    std::shared_ptr<IFeature0100DeviceInfo> info;
};

// Shorthand for request_frame; params default to empty for functions that take no arguments.
Bytes frame(std::uint8_t index, std::uint8_t function, Bytes params = {}) {
    return request_frame(index, function, std::move(params));
}

// Each case builds its own fixture at its own version, so no state from one call carries into the
// next. getHardwareInfo and getSerialNumber pass cache mode 1 to expect_frames; every other case
// keeps 0.
TEST(ArbalestDeviceInfo, RequestFrames) {
    // The 300-byte argument checks that the length byte keeps only the low eight bits while the
    // whole value is still sent: 300 is 0x12C, so the parameters are 0x2C followed by all 300
    // bytes.
    const std::string long_value(300, 'x');
    Bytes long_params{0x2C};
    long_params.insert(long_params.end(), long_value.begin(), long_value.end());
    struct Case {
        int version;
        const char* operation;
        std::function<void(IFeature0100DeviceInfo&)> call;
        Bytes frame;
        int cache_mode = 0;
    } cases[] = {
        {0, "getHardwareInfo", [](auto& i) { i.getHardwareInfo().ignore(); }, frame(kInfoIndex, 0),
         1},
        {5, "getFirmwareVersion(0) below version 6",
         [](auto& i) { i.getFirmwareVersion(0).ignore(); }, frame(kInfoIndex, 1)},
        {6, "getFirmwareVersion(0) at version 6", [](auto& i) { i.getFirmwareVersion(0).ignore(); },
         frame(kInfoIndex, 1, {0x00})},
        {6, "getFirmwareVersion(3) at version 6", [](auto& i) { i.getFirmwareVersion(3).ignore(); },
         frame(kInfoIndex, 1, {0x03})},
        {0, "getSerialNumber", [](auto& i) { i.getSerialNumber().ignore(); }, frame(kInfoIndex, 2),
         1},
        {2, "getUpTime at version 2", [](auto& i) { i.getUpTime().ignore(); },
         frame(kInfoIndex, 3)},
        {4, "factoryReset of the empty string", [](auto& i) { i.factoryReset("").ignore(); },
         frame(kInfoIndex, 4, {0x00})},
        {4, "factoryReset(ab)", [](auto& i) { i.factoryReset("ab").ignore(); },
         frame(kInfoIndex, 4, {0x02, 0x61, 0x62})},
        {4, "factoryReset of 300 bytes, sent whole",
         [&](auto& i) { i.factoryReset(long_value).ignore(); }, frame(kInfoIndex, 4, long_params)},
    };
    for (const auto& c : cases) {
        InfoFixture f(c.version);
        ASSERT_TRUE(f.info);
        expect_frames(f.device, {{c.operation, [&] { c.call(*f.info); }, c.frame, c.cache_mode}});
    }
}

// Each refused call is checked with expect_not_available against its message. getFirmwareVersion
// with a nonzero entity needs version 6, getUpTime needs 2 and factoryReset needs 4, matching the
// versions at which RequestFrames sees frames.
TEST(ArbalestDeviceInfo, VersionGatesSendNothing) {
    const char* firmware =
        "getFirmwareVersion with entity parameter is not available for this feature version";
    const char* up_time = "getUpTime is not available for this feature version";
    const char* reset = "factoryReset is not available for this feature version";
    // Versions 0 and 1 sit below every gate; 5 sits above the up-time and reset gates but one
    // below the entity gate.
    for (int version : {0, 1, 5}) {
        SCOPED_TRACE(version);
        InfoFixture f(version);
        expect_not_available(f.device, f.info->getFirmwareVersion(2), firmware);
        expect_not_available(f.device, f.info->getFirmwareVersion(0xFF), firmware);
        if (version < 2) {
            expect_not_available(f.device, f.info->getUpTime(), up_time);
        }
        if (version < 4) {
            expect_not_available(f.device, f.info->factoryReset("ab"), reset);
        }
    }
    // Version 3 is one below the reset gate; the empty string is refused too, so the gate is
    // checked before the argument matters.
    InfoFixture at3(3);
    expect_not_available(at3.device, at3.info->factoryReset(""), reset);
}

// Bytes 0 and 1 map one to one, bytes 2 and 3 form a big-endian word (3, 4 give 0x0304), byte 7
// gives bits 0 and 1 and byte 8 its own field; bytes 4 to 6 are not decoded. Missing bytes read as
// zero and bytes past 8 are ignored. For example 0xFD is 11111101, so bit 0 is 1 and bit 1 is 0.
TEST(ArbalestDeviceInfo, DecodesHardwareInfo) {
    struct Case {
        const char* what;
        Bytes reply;
        Info::GetHardwareInfoResponse expected;
    } cases[] = {
        {"nine bytes", {1, 2, 3, 4, 5, 6, 7, 0x03, 9}, {1, 2, 0x0304, 1, 1, 9}},
        {"four bytes", {1, 2, 3, 4}, {1, 2, 0x0304, 0, 0, 0}},
        {"twelve bytes", {1, 2, 3, 4, 5, 6, 7, 0x02, 8, 0xFF, 0xFF, 0xFF}, {1, 2, 0x0304, 0, 1, 8}},
        {"bits 2 to 7 of byte 7 not decoded",
         {1, 2, 3, 4, 5, 6, 7, 0xFD, 8},
         {1, 2, 0x0304, 1, 0, 8}},
        {"empty", {}, {0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InfoFixture f;
        f.device->script(exact_reply(c.reply));
        const auto r = get_in_time(f.info->getHardwareInfo());
        EXPECT_EQ(r.byte0, c.expected.byte0);
        EXPECT_EQ(r.byte1, c.expected.byte1);
        EXPECT_EQ(r.bytes2to3, c.expected.bytes2to3);
        EXPECT_EQ(r.byte7Bit0, c.expected.byte7Bit0);
        EXPECT_EQ(r.byte7Bit1, c.expected.byte7Bit1);
        EXPECT_EQ(r.byte8, c.expected.byte8);
    }
}

// The string's length is byte 4 and its text starts at byte 5, while byte 10 is always read for
// the bit fields, even when the string covers it. 0xE5 is 11100101: bits 6 to 7 stay in place as
// 0xC0, bit 5 is set and bits 0 to 4 give 5. With length 8 the text spans bytes 5 to 12, so 0x25
// is both text and the bit fields (bit 5 set, low bits 5). With length 255 in an 11-byte reply,
// the six bytes present are followed by 249 zeros.
TEST(ArbalestDeviceInfo, DecodesFirmwareVersions) {
    Bytes long_string{1, 2, 3, 4, 8, 'a', 'b', 'c', 'd', 'e', 0x25, 'X', 'Y', 'Z'};
    struct Case {
        const char* what;
        Bytes reply;
        Info::GetFirmwareVersionResponse expected;
    } cases[] = {
        {"the whole record",
         {1, 2, 3, 4, 2, 'A', 'B', 0, 0, 0, 0xE5},
         {1, 2, 0x0304, "AB", 0xC0, true, 5}},
        {"three bytes", {1, 2, 3}, {1, 2, 0x0300, "", 0, false, 0}},
        {"bit fields in place",
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x5F},
         {0, 0, 0, "", 0x40, false, 31}},
        {"a string cut short by the reply",
         {1, 2, 3, 4, 4, 'A', 'B'},
         {1, 2, 0x0304, "AB\0\0"s, 0, false, 0}},
        {"six string bytes reach byte 10",
         {1, 2, 3, 4, 6, 'a', 'b', 'c', 'd', 'e', 0x81},
         {1, 2, 0x0304, "abcde\x81", 0x80, false, 1}},
        {"a longer string takes the reply's own bytes",
         long_string,
         {1, 2, 3 * 256 + 4, "abcde\x25XY", 0x00, true, 5}},
        {"length 255 in an 11-byte reply",
         {1, 2, 3, 4, 0xFF, 'a', 'b', 'c', 'd', 'e', 0x01},
         {1, 2, 0x0304, "abcde\x01"s + std::string(249, '\0'), 0, false, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Version 6 with entity 0 is used so the request carries the entity byte and passes the
        // entity gate.
        InfoFixture f(6);
        f.device->script(exact_reply(c.reply));
        const auto r = get_in_time(f.info->getFirmwareVersion(0));
        EXPECT_EQ(r.byte0, c.expected.byte0);
        EXPECT_EQ(r.byte1, c.expected.byte1);
        EXPECT_EQ(r.bytes2to3, c.expected.bytes2to3);
        EXPECT_EQ(r.text, c.expected.text);
        EXPECT_EQ(r.byte10Bits6to7, c.expected.byte10Bits6to7);
        EXPECT_EQ(r.byte10Bit5, c.expected.byte10Bit5);
        EXPECT_EQ(r.byte10Bits0to4, c.expected.byte10Bits0to4);
    }
}

// A serial reply is a length byte and then text. Length 5 with two text bytes gives "AB" and three
// zeros. Length 2 drops the trailing 'C'. A lone length byte, or an empty reply, gives the empty
// string. Length 255 after a single 'A' gives 254 zeros.
TEST(ArbalestDeviceInfo, DecodesSerialNumbersAndUpTime) {
    struct SerialCase {
        Bytes reply;
        std::string serial;
    } serials[] = {
        {{0x05, 'A', 'B'}, "AB\0\0\0"s},
        {{0x02, 'A', 'B', 'C'}, "AB"},
        {{0x07}, ""},
        {{}, ""},
        {{0xFF, 'A'}, "A" + std::string(254, '\0')},
    };
    for (const auto& c : serials) {
        SCOPED_TRACE(::testing::PrintToString(c.reply));
        InfoFixture f;
        f.device->script(exact_reply(c.reply));
        EXPECT_EQ(get_in_time(f.info->getSerialNumber()).serialNumber, c.serial);
    }
    // Up time is a big-endian 32-bit value from bytes 0 to 3, with missing bytes read as zero. For
    // example 00 00 01 gives 0x00000100, 00 00 01 2C gives 0x12C = 300, and a fifth byte is
    // ignored.
    struct UpTimeCase {
        Bytes reply;
        std::uint32_t up_time;
    } up_times[] = {
        {{0x00, 0x00, 0x01}, 0x00000100},
        {{0x00, 0x00, 0x01, 0x2C}, 300},
        {{0x01, 0x02, 0x03, 0x04, 0x05}, 0x01020304},
        {{}, 0},
    };
    for (const auto& c : up_times) {
        SCOPED_TRACE(::testing::PrintToString(c.reply));
        InfoFixture f(2);
        f.device->script(exact_reply(c.reply));
        EXPECT_EQ(get_in_time(f.info->getUpTime()).upTime, c.up_time);
    }
    // At version 4 factoryReset passes its gate. The test expects no exception on a three-byte
    // reply, whose content is never decoded.
    InfoFixture f(4);
    f.device->script(exact_reply({1, 2, 3}));
    EXPECT_NO_THROW(get_in_time(f.info->factoryReset("x")));
}

// Version 6 lets every call, including getFirmwareVersion(1), pass its gate, so each failure seen
// comes from the request itself.
TEST(ArbalestDeviceInfo, RequestFailuresPassThrough) {
    InfoFixture f(6);
    expect_async_failures(
        f.device,
        {
            {"getHardwareInfo",
             failing<Info::GetHardwareInfoResponse>([&] { return f.info->getHardwareInfo(); })},
            {"getFirmwareVersion", failing<Info::GetFirmwareVersionResponse>(
                                       [&] { return f.info->getFirmwareVersion(1); })},
            {"getSerialNumber",
             failing<Info::GetSerialNumberResponse>([&] { return f.info->getSerialNumber(); })},
            {"getUpTime", failing<Info::GetUpTimeResponse>([&] { return f.info->getUpTime(); })},
            {"factoryReset", failing<void>([&] { return f.info->factoryReset(""); })},
        });
}

// device is declared before name for the same initialisation-order reason as in InfoFixture; no
// version argument is passed to make_arbalest.
struct NameFixture {
    std::shared_ptr<FakeDevice> device = make_arbalest_device();
    std::shared_ptr<IFeature0101DeviceName> name =
        make_arbalest<IFeature0101DeviceName>(device, 0x0101, kNameIndex);
};

// setName sends the length byte (low eight bits), the name and a trailing 0x00. The empty name is
// therefore 00 00, and 300 bytes give 0x2C, the 300 bytes and then 0x00.
TEST(ArbalestDeviceName, RequestFrames) {
    NameFixture f;
    ASSERT_TRUE(f.name);
    const std::string long_name(300, 'n');
    Bytes long_params{0x2C};
    long_params.insert(long_params.end(), long_name.begin(), long_name.end());
    long_params.push_back(0x00);
    expect_frames(
        f.device,
        {
            {"getName", [&] { f.name->getName().ignore(); }, frame(kNameIndex, 0)},
            {"setName of the empty name", [&] { f.name->setName("").ignore(); },
             frame(kNameIndex, 1, {0x00, 0x00})},
            {"setName(ABCD)", [&] { f.name->setName("ABCD").ignore(); },
             frame(kNameIndex, 1, {0x04, 'A', 'B', 'C', 'D', 0x00})},
            {"setName of 300 bytes, sent whole", [&] { f.name->setName(long_name).ignore(); },
             frame(kNameIndex, 1, long_params)},
            {"getDefaultName", [&] { f.name->getDefaultName().ignore(); }, frame(kNameIndex, 2), 1},
            {"getMaxLength", [&] { f.name->getMaxLength().ignore(); }, frame(kNameIndex, 3), 1},
        });
}

// getName replies with byte 0, a length byte and the text. Text missing from the reply is filled
// with zeros up to the length, as with 01 03 'A' giving "A\0\0", and text past the length is
// dropped. A reply with no length byte gives the empty name.
TEST(ArbalestDeviceName, DecodesNamesToTheLengthTheDeviceGave) {
    struct NameCase {
        Bytes reply;
        std::uint32_t byte0;
        std::string name;
    } names[] = {
        {{0x01, 0x03, 'A', 'B', 'C'}, 1, "ABC"},
        {{0x01, 0x03, 'A'}, 1, "A\0\0"s},
        {{0x07}, 7, ""},
        {{}, 0, ""},
        {{0x02, 0x01, 'A', 'B'}, 2, "A"},
        {{0x00, 0xFF, 'A'}, 0, "A" + std::string(254, '\0')},
    };
    for (const auto& c : names) {
        SCOPED_TRACE(::testing::PrintToString(c.reply));
        NameFixture f;
        f.device->script(exact_reply(c.reply));
        const auto r = get_in_time(f.name->getName());
        EXPECT_EQ(r.byte0, c.byte0);
        EXPECT_EQ(r.name, c.name);
    }
    // The default name has no leading byte. Unlike the serial number, a lone length byte here
    // yields that many zeros: 03 gives three.
    struct DefaultCase {
        Bytes reply;
        std::string name;
    } defaults[] = {
        {{0x03, 'A', 'B', 'C', 'D'}, "ABC"},
        {{0x03}, "\0\0\0"s},
        {{}, ""},
        {{0xFF, 'A'}, "A" + std::string(254, '\0')},
    };
    for (const auto& c : defaults) {
        SCOPED_TRACE(::testing::PrintToString(c.reply));
        NameFixture f;
        f.device->script(exact_reply(c.reply));
        EXPECT_EQ(get_in_time(f.name->getDefaultName()).name, c.name);
    }
    // The first byte is read unsigned, so 0xFF is 255; an empty reply gives 0 and later bytes are
    // ignored.
    struct MaxCase {
        Bytes reply;
        int length;
    } maxima[] = {{{0x20}, 32}, {{}, 0}, {{0xFF, 0x01}, 255}};
    for (const auto& c : maxima) {
        NameFixture f;
        f.device->script(exact_reply(c.reply));
        EXPECT_EQ(get_in_time(f.name->getMaxLength()), c.length);
    }
    // setName completes on an empty reply, since its result carries no data.
    NameFixture f;
    f.device->script(exact_reply({}));
    EXPECT_NO_THROW(get_in_time(f.name->setName("x")));
}

// Records each name in the order it is delivered, so a test can compare every delivery against its
// expected list.
class NameEvents : public Subscriber<Name::Event> {
public:
    void onDeviceNameChange(std::string name) override { names.push_back(name); }
    std::vector<std::string> names;
};

// Unlike replies, name-change reports are not zero-filled. A length longer than the payload throws
// a runtime_error with the message shown (sixteen 0xFF bytes claim 255 but carry 15). A payload
// with no length byte throws std::out_of_range. Event 1 delivers nothing and throws nothing, even
// when empty.
TEST(ArbalestDeviceName, NameChangesReachSubscribers) {
    struct Case {
        const char* what;
        unsigned event;
        Bytes payload;
        std::vector<std::string> names;
        const char* thrown = nullptr;
    } cases[] = {
        {"ABC", 0, {0x03, 'A', 'B', 'C'}, {"ABC"}},
        {"bytes behind the name", 0, {0x02, 'A', 'B', 'C'}, {"AB"}},
        {"the empty name", 0, {0x00}, {""}},
        {"a name cut short", 0, {0x03, 'A', 'B'}, {}, "0x0101 - not enough data sent by device"},
        {"length 255 in 16 bytes",
         0,
         Bytes(16, 0xFF),
         {},
         "0x0101 - not enough data sent by device"},
        {"an empty payload", 0, {}, {}, "out of range"},
        {"event 1", 1, {0x01, 'A'}, {}},
        {"event 1, empty", 1, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        NameFixture f;
        // The label executor records one label per task it runs. The check at 348 therefore proves
        // that each name delivery went through the subscriber's executor under that label.
        auto labels = std::make_shared<LabelExecutor>();
        NameEvents events;
        events.subscribe(f.name, executor(labels));
        auto feature = std::dynamic_pointer_cast<Feature>(f.name);
        if (c.thrown == nullptr) {
            EXPECT_NO_THROW(feature->dispatch_report(c.event, c.payload));
        } else if (std::string(c.thrown) == "out of range") {
            EXPECT_THROW(feature->dispatch_report(c.event, c.payload), std::out_of_range);
        } else {
            // try/catch is used instead of EXPECT_THROW so that the exception's message text can
            // be compared as well as its type.
            try {
                feature->dispatch_report(c.event, c.payload);
                ADD_FAILURE() << "did not throw";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), c.thrown);
            }
        }
        // When decoding throws, no name reaches the subscriber and no task is labelled.
        EXPECT_EQ(events.names, c.names);
        EXPECT_EQ(labels->labels(),
                  std::vector<std::string>(c.names.size(),
                                           "Feature0101DeviceName::Event::onDeviceNameChange"));
    }
}

// Each of the four name calls must hand the device's failure back through its own async result,
// including setName, which otherwise returns nothing.
TEST(ArbalestDeviceName, RequestFailuresPassThrough) {
    NameFixture f;
    expect_async_failures(
        f.device,
        {
            {"getName", failing<Name::GetNameResponse>([&] { return f.name->getName(); })},
            {"setName", failing<void>([&] { return f.name->setName("A"); })},
            {"getDefaultName",
             failing<Name::GetDefaultNameResponse>([&] { return f.name->getDefaultName(); })},
            {"getMaxLength", failing<int>([&] { return f.name->getMaxLength(); })},
        });
}

} // namespace
} // namespace ffbtest::features
