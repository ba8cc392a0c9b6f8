// FirmwareInfo 0x0003: reply layouts, records and text forms, and the request
// sequences of its composite operations.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "features/discovery/Feature0003FirmwareInfo.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/UnitIdExceptions.hpp"
#include "tests/common/Eventually.hpp"
#include "tests/portix/features/FeatureTestDevice.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;
using FI = Feature0003FirmwareInfo;

// ---- Records and text forms -------------------------------------------------

TEST(FirmwareInfoText, NormaliseBcd) {
    // Each pair is an input and its expected output. Values that are already valid BCD stay as
    // they are (0x1203, 0x0999, 0x2710). Other values are read as binary and rewritten as BCD
    // digits: 0x00FF (255) becomes 0x0255, 0x12AB (4779) becomes 0x4779 and 0x000A becomes 0x0010.
    // Values above 9999, such as 0xFFFF or 0xC350 (50000), are capped at 0x9999.
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {
        {0x1203, 0x1203}, {0x00FF, 0x0255}, {0x12AB, 0x4779}, {0xFFFF, 0x9999}, {0x0999, 0x0999},
        {0x0A00, 0x2560}, {0xC350, 0x9999}, {0x2710, 0x2710}, {0x0000, 0x0000}, {0x000A, 0x0010},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(FI::NormaliseBcd(in), out) << std::hex << in;
    }
}

TEST(FirmwareInfoText, FormatFwVersion) {
    // Each row gives the entity name, the raw version and build words, the expected text, and the
    // normalised words that FormatFwVersion writes back through its pointers. Version 0x1203
    // splits into 12 and 3, and build 0x0045 prints as 45 with its leading zeros dropped. Of the U
    // names, only the exact three characters "U2 " put their digit in front, giving 212.3.45. "U
    // 2", "UA ", "u2 " and the two-character "U2" do not. The 0x00FF and 0x0A00 rows format their
    // normalised words.
    struct Case {
        std::string name;
        std::uint16_t version;
        std::uint16_t build;
        const char* text;
        std::uint16_t normalised_version;
        std::uint16_t normalised_build;
    } cases[] = {
        {"MPM", 0x1203, 0x0045, "12.3.45", 0x1203, 0x0045},
        {"U2 ", 0x1203, 0x0045, "212.3.45", 0x1203, 0x0045},
        {"U 2", 0x1203, 0x0045, "12.3.45", 0x1203, 0x0045},
        {"UA ", 0x1203, 0x0045, "12.3.45", 0x1203, 0x0045},
        {"u2 ", 0x1203, 0x0045, "12.3.45", 0x1203, 0x0045},
        {"U2", 0x1203, 0x0045, "12.3.45", 0x1203, 0x0045},
        {"BOT", 0x00FF, 0x0010, "2.55.10", 0x0255, 0x0010},
        {"MPM", 0x0000, 0x0000, "0.0.0", 0x0000, 0x0000},
        {"MPM", 0x0A00, 0xFFFF, "25.60.9999", 0x2560, 0x9999},
    };
    auto device = make_device();
    // Feature id 0x0003 at feature index 2. The cast checks that the factory returns this class
    // for that id.
    auto feature = std::dynamic_pointer_cast<FI>(Feature::create(0x0003, 2, device, 3));
    ASSERT_NE(feature, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.text);
        std::uint16_t version = c.version;
        std::uint16_t build = c.build;
        // Version and build go in by pointer and come back replaced with their normalised values.
        EXPECT_EQ(feature->FormatFwVersion(c.name, &version, &build), c.text);
        EXPECT_EQ(version, c.normalised_version);
        EXPECT_EQ(build, c.normalised_build);
    }
    // Formatting needs no device: not one request reaches the fake.
    EXPECT_TRUE(device->requests().empty());
}

// Builds an entity record as function 1 returns it. It holds the type byte, three name bytes
// padded with zeros, version and build big-endian, the flags byte and, by default, seven zero
// extra bytes: 16 bytes in all.
Bytes fw_payload(Byte type, const std::string& name, std::uint16_t version, std::uint16_t build,
                 Byte flags, Bytes extra = Bytes(7, 0)) {
    Bytes p{type};
    for (std::size_t i = 0; i < 3; ++i) {
        p.push_back(i < name.size() ? static_cast<Byte>(name[i]) : 0);
    }
    p.push_back(static_cast<Byte>(version >> 8));
    p.push_back(static_cast<Byte>(version));
    p.push_back(static_cast<Byte>(build >> 8));
    p.push_back(static_cast<Byte>(build));
    p.push_back(flags);
    p.insert(p.end(), extra.begin(), extra.end());
    return p;
}

TEST(FirmwareInfoText, FirmwareInformationString) {
    const auto p = fw_payload(0x00, "MPM", 0x1203, 0x0045, 0x01);
    // The text is the type, the three name characters, then version and build as four hex digits
    // each. The second flag demands an active entity. The third appends the last argument as eight
    // hex digits, so 0x2A becomes 0000002A.
    EXPECT_EQ(FI::FormatFwInfo(p, false, false, 0), "0MPM12030045");
    EXPECT_EQ(FI::FormatFwInfo(p, true, true, 0x2A), "0MPM120300450000002A");
    // Type byte 0x1B is written as 11.
    EXPECT_EQ(FI::FormatFwInfo(fw_payload(0x1B, "BL1", 0xABCD, 0x0001, 0x01), false, false, 0),
              "11BL1ABCD0001");

    // Flags 0x02 lack the bit set in 0x01, so this entity counts as inactive.
    const auto inactive = fw_payload(0x00, "MPM", 0x1203, 0x0045, 0x02);
    set_last_error_code(ErrorCode::Success);
    // Demanding an active entity gives empty text and records NotActive as the last error. Setting
    // Success just before proves the code comes from this call.
    EXPECT_EQ(FI::FormatFwInfo(inactive, true, false, 0), "");
    EXPECT_EQ(last_error_status().code, ErrorCode::NotActive);
    EXPECT_EQ(FI::FormatFwInfo(inactive, false, false, 0), "0MPM12030045");
    // A payload that ends early reads as zeros rather than past its end.
    EXPECT_EQ(FI::FormatFwInfo({0x02, 0x41}, false, false, 0), "2A  00000000");
}

TEST(FirmwareInfoText, FwInfoRecords) {
    // Type byte 0x80 decodes as type 0, so its top bit is not part of the type. Flags 0xFF make
    // the record active, and the seven bytes after the flags fill extra.
    const Bytes p{0x80, 0x4D, 0x50, 0x4D, 0x12, 0x03, 0x00, 0x45,
                  0xFF, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};
    // The second argument is stored as the record's entity index.
    const auto r = FI::DecodeFwInfoResponse(p, 4);
    EXPECT_EQ(r.entityIndex, 4);
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.name, "MPM");
    EXPECT_EQ(r.version, 0x1203);
    EXPECT_EQ(r.build, 0x0045);
    // The text forms are the raw words as four hex digits, not the normalised ones.
    EXPECT_EQ(r.versionText, "1203");
    EXPECT_EQ(r.buildText, "0045");
    EXPECT_TRUE(r.active);
    EXPECT_EQ(r.extra, (Bytes{1, 2, 3, 4, 5, 6, 7}));

    int type = -1, flags = -1;
    std::string name = "old";
    std::uint16_t version = 0, build = 0;
    // Outputs are overwritten, not appended to: extra's nine bytes become the record's seven, and
    // "old" becomes MPM.
    Bytes extra{9, 9, 9, 9, 9, 9, 9, 9, 9};
    FI::DecodeFwInfo(p, &type, &name, &version, &build, &flags, &extra);
    EXPECT_EQ(flags, 0xFF);
    EXPECT_EQ(extra, (Bytes{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(name, "MPM");

    Bytes names = p;
    // Name bytes that are zero, or outside printable ASCII, read as spaces. Here 0x00 and 0x20
    // give "U  ". Below, 0xC1 and 0x7F become spaces around the B of 0x42.
    names[1] = 0x55;
    names[2] = 0x00;
    names[3] = 0x20;
    EXPECT_EQ(FI::DecodeFwInfoResponse(names, 0).name, "U  ");
    names[1] = 0xC1;
    names[2] = 0x42;
    names[3] = 0x7F;
    EXPECT_EQ(FI::DecodeFwInfoResponse(names, 0).name, " B ");

    // An empty payload decodes as all zeros: a blank three-space name, zero texts, inactive, and
    // seven zero extra bytes.
    const auto empty = FI::DecodeFwInfoResponse({}, 0);
    EXPECT_EQ(empty.type, 0);
    EXPECT_EQ(empty.name, "   ");
    EXPECT_EQ(empty.versionText, "0000");
    EXPECT_EQ(empty.buildText, "0000");
    EXPECT_FALSE(empty.active);
    EXPECT_EQ(empty.extra, Bytes(7, 0));
}

TEST(FirmwareInfoText, EntityCountAndModelIds) {
    // Function 0's reply: a count byte, the unit id as four big-endian bytes, big-endian words for
    // model id high and model ids 1 to 3, then the extended model id byte.
    const Bytes p{0x03, 0x00, 0x00, 0x01, 0x02, 0x00, 0x01,
                  0x12, 0x34, 0x56, 0x78, 0x00, 0x00, 0x07};
    // The second argument is the product id, which is checked against the unit-id exceptions.
    const auto r = FI::DecodeEntityCountResponse(p, 0x1234);
    EXPECT_EQ(r.entityCount, 3u);
    EXPECT_EQ(r.unitId, 0x102u);
    EXPECT_EQ(r.modelIdHigh, 1u);
    EXPECT_EQ(r.modelId1, 0x1234u);
    EXPECT_EQ(r.modelId2, 0x5678u);
    EXPECT_EQ(r.modelId3, 0u);
    EXPECT_EQ(r.extendedModelId, 7u);
    // With model id high non-zero, the model id is high << 16 | model id 1, and product id 0x9999
    // is ignored.
    EXPECT_EQ(FI::ModelIdOf(r, 0x9999), 0x00011234u);
    const auto full = FI::FullModelIdOf(r, 0x9999);
    EXPECT_EQ((std::vector<int>{full.modelId1, full.modelId2, full.modelId3, full.modelIdHigh}),
              (std::vector<int>{0x1234, 0x5678, 0, 1}));
    // For every excepted product id, the unit id reads 0 whatever the payload holds.
    for (const int excepted : kUnitIdExceptionProductIds) {
        EXPECT_EQ(FI::DecodeEntityCountResponse(p, excepted).unitId, 0u);
    }

    auto no_high = r;
    no_high.modelIdHigh = 0;
    // With model id high 0, the product id takes its place, and the full model id becomes that id
    // alone, with the other words zeroed.
    EXPECT_EQ(FI::ModelIdOf(no_high, 0x1A02), 0x1A02u);
    const auto from_pid = FI::FullModelIdOf(no_high, 0x1A02);
    EXPECT_EQ((std::vector<int>{from_pid.modelId1, from_pid.modelId2, from_pid.modelId3,
                                from_pid.modelIdHigh}),
              (std::vector<int>{0x1A02, 0, 0, 0}));

    std::uint32_t count = 0, unit = 0;
    FI::DecodeEntityCount(p, &count, &unit);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(unit, 0x102u);
    // An empty payload reads as no entities.
    EXPECT_EQ(FI::DecodeEntityCountResponse({}, 0).entityCount, 0u);
}

TEST(FirmwareInfoText, SerialTextAndMainFirmwareRule) {
    Bytes abc{0x41, 0x42, 0x43};
    // The serial text covers 12 bytes and shows zero bytes as spaces.
    abc.resize(12, 0);
    EXPECT_EQ(FI::SerialText(abc), "ABC         ");
    // An all-zero serial gives empty text, while raw still keeps the 12 bytes.
    const auto zeros = FI::DecodeSerialNumberResponse(Bytes(12, 0));
    EXPECT_EQ(zeros.text, "");
    EXPECT_EQ(zeros.raw, Bytes(12, 0));

    // In these rows, type 0 is main firmware for MPO, MPK and MPM, and type 1 for BOT, BL1 and
    // BL9. BL0, other types, a lowercase name and a two-character name are not.
    struct Case {
        int type;
        const char* name;
        bool main;
    } cases[] = {{0, "MPO", true},  {0, "MPK", true},  {0, "MPM", true},  {0, "BOT", false},
                 {1, "BOT", true},  {1, "BL1", true},  {1, "BL9", true},  {1, "BL0", false},
                 {1, "MPM", false}, {2, "MPM", false}, {0, "mpm", false}, {0, "MP", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(FI::IsMainFirmware(c.type, c.name), c.main) << c.type << c.name;
    }
}

// ---- Request sequences ------------------------------------------------------

struct FirmwareScript {
    // The synchronous fallback text below ends with this default unit id, as 0000002A.
    std::uint32_t unit_id = 0x0000002A;
    // Zero makes the model id fall back to the product id.
    std::uint16_t model_id_high = 0;
    std::uint16_t model_id1 = 0x1111;
    Byte extended = 5;
    // One function 1 payload per entity. Its size is the count byte of function 0.
    std::vector<Bytes> entities;
    Bytes serial;
};

// A device that answers FirmwareInfo functions 0, 1 and 2 from the script.
std::shared_ptr<FakeDevice> firmware_device(const FirmwareScript& script) {
    auto device = make_device();
    device->set_responder([script](const RecordedRequest& r) {
        // The function is the high nibble of byte 3. The low nibble carries software id 1.
        const int function = r.frame[3] >> 4;
        Bytes payload;
        if (function == 0) {
            // Mirrors the layout DecodeEntityCountResponse reads. Model id 2 is fixed at 0x2222
            // and model id 3 at 0x3333, followed by the extended byte and two zero bytes.
            payload = {static_cast<Byte>(script.entities.size()),
                       static_cast<Byte>(script.unit_id >> 24),
                       static_cast<Byte>(script.unit_id >> 16),
                       static_cast<Byte>(script.unit_id >> 8),
                       static_cast<Byte>(script.unit_id),
                       static_cast<Byte>(script.model_id_high >> 8),
                       static_cast<Byte>(script.model_id_high),
                       static_cast<Byte>(script.model_id1 >> 8),
                       static_cast<Byte>(script.model_id1),
                       0x22,
                       0x22,
                       0x33,
                       0x33,
                       script.extended,
                       0,
                       0};
        } else if (function == 1) {
            // Byte 4 is the entity index the request asks for.
            const std::size_t entity = r.frame.at(4);
            if (entity >= script.entities.size()) {
                return FakeOutcome::failure(ErrorCode::Vxp20InvalidArgument, nullptr, 2);
            }
            payload = script.entities[entity];
        } else {
            payload = script.serial;
        }
        return FakeOutcome::payload(payload, /*padded=*/false);
    });
    return device;
}

std::shared_ptr<FI> firmware_feature(const std::shared_ptr<FakeDevice>& device, int version) {
    auto feature = std::dynamic_pointer_cast<FI>(Feature::create(0x0003, 2, device, 3));
    // The version picks the request sequence. The tests below show version 0 skipping the entity
    // count, and version 1 and up appending the unit id.
    feature->set_version(version);
    return feature;
}

// (function, first parameter or -1, cache mode) of each request.
std::vector<std::tuple<int, int, int>> traffic(const FakeDevice& device) {
    std::vector<std::tuple<int, int, int>> out;
    for (const auto& r : device.requests()) {
        // A frame of only four bytes has no parameter and records -1.
        out.emplace_back(r.frame[3] >> 4, r.frame.size() > 4 ? r.frame[4] : -1, r.cache_mode);
    }
    return out;
}

using Traffic = std::vector<std::tuple<int, int, int>>;

TEST(FirmwareInfoRequests, InfoStringOfVersion0AsksEntity0Only) {
    FirmwareScript script;
    script.entities = {fw_payload(0x00, "MPM", 0x1203, 0x0045, 0x00)};
    auto device = firmware_device(script);
    auto feature = firmware_feature(device, 0);
    const auto r = get_in_time(feature->GetFwInfoString());
    EXPECT_EQ(r.text, "0MPM12030045");
    EXPECT_EQ(r.entityIndex, 0);
    EXPECT_EQ(r.featureIndex, 2);
    EXPECT_EQ(r.featureVersion, 0);
    // Version 0 sends one cached request, for entity 0, with no count request. Its text has no
    // unit id, and entity 0 is used even though its flags mark it inactive.
    EXPECT_EQ(traffic(*device), (Traffic{{1, 0, 1}}));
}

TEST(FirmwareInfoRequests, InfoStringTakesTheFirstActiveEntity) {
    FirmwareScript script;
    script.unit_id = 0x12345678;
    // Entity 0 is inactive, so entity 1 is the first active one.
    script.entities = {fw_payload(0x01, "BOT", 0x0100, 0x0001, 0x00),
                       fw_payload(0x00, "MPM", 0x1203, 0x0045, 0x01),
                       fw_payload(0x00, "MPK", 0x9999, 0x0001, 0x01)};
    auto device = firmware_device(script);
    auto feature = firmware_feature(device, 1);
    const auto r = get_in_time(feature->GetFwInfoString());
    EXPECT_EQ(r.text, "0MPM1203004512345678");
    EXPECT_EQ(r.entityIndex, 1);
    EXPECT_EQ(r.featureVersion, 1);
    // The search stops at the first active entity, so entity 2 is never asked.
    EXPECT_EQ(traffic(*device), (Traffic{{0, -1, 1}, {1, 0, 1}, {1, 1, 1}}));

    device->clear_requests();
    int index = 0, version = 0;
    std::uint32_t entity = 99;
    // The synchronous form writes the feature index, feature version and chosen entity through its
    // pointers.
    EXPECT_EQ(feature->GetFwInfoString(&index, &version, &entity), "0MPM1203004512345678");
    EXPECT_EQ(index, 2);
    EXPECT_EQ(version, 1);
    EXPECT_EQ(entity, 1u);
}

TEST(FirmwareInfoRequests, InfoStringWithoutActiveEntity) {
    FirmwareScript script;
    script.entities = {fw_payload(0x00, "MPM", 0x1203, 0x0045, 0x00),
                       fw_payload(0x01, "BOT", 0x0100, 0x0001, 0x02)};
    auto device = firmware_device(script);
    auto feature = firmware_feature(device, 2);
    // No entity is active, so the asynchronous form fails after asking both.
    EXPECT_THROW(get_in_time(feature->GetFwInfoString()), PortixExceptionFailure);
    EXPECT_EQ(traffic(*device), (Traffic{{0, -1, 1}, {1, 0, 1}, {1, 1, 1}}));

    // The synchronous form falls back to entity 0.
    std::uint32_t entity = 99;
    // The fallback text still ends with the unit id 0x2A.
    EXPECT_EQ(feature->GetFwInfoString(nullptr, nullptr, &entity), "0MPM120300450000002A");
    EXPECT_EQ(entity, 0u);
}

TEST(FirmwareInfoRequests, InfoStringOfADeviceWithoutEntities) {
    FirmwareScript script;
    // The default script holds no entities, so the count is 0.
    auto device = firmware_device(script);
    auto feature = firmware_feature(device, 1);
    EXPECT_THROW(get_in_time(feature->GetFwInfoString()), PortixExceptionFailure);
    // The search reads the count again, as it was handed 0.
    EXPECT_EQ(traffic(*device), (Traffic{{0, -1, 1}, {0, -1, 1}}));

    device->script(FakeOutcome::failure(ErrorCode::NoResponse));
    // A scripted NoResponse surfaces as its own exception type, not as the generic failure.
    EXPECT_THROW(get_in_time(feature->GetFwInfoString()), PortixExceptionNoResponse);
}

TEST(FirmwareInfoRequests, FormattedVersionOfTheFirstType0Entity) {
    FirmwareScript script;
    // Entity 1 is the only type 0 entity, and its flags mark it inactive.
    script.entities = {fw_payload(0x01, "BOT", 0x0100, 0x0001, 0x01),
                       fw_payload(0x00, "U2 ", 0x1203, 0x0045, 0x00)};
    auto device = firmware_device(script);
    auto feature = firmware_feature(device, 1);
    // The first type 0 entity is formatted whatever its active flag, and "U2 " puts the 2 in
    // front.
    EXPECT_EQ(get_in_time(feature->GetFwFormattedVersion()).text, "212.3.45");
    EXPECT_EQ(traffic(*device), (Traffic{{0, -1, 1}, {1, 0, 1}, {1, 1, 1}}));

    device->clear_requests();
    std::string text;
    // With 1, the answer is entity 0's record, whose 0x0100 and 0x0001 format as 1.0.1.
    EXPECT_TRUE(feature->GetFwFormattedVersion(&text, 1));
    EXPECT_EQ(text, "1.0.1");
    // The synchronous form asks the entities without the cache.
    EXPECT_EQ(traffic(*device), (Traffic{{0, -1, 1}, {1, 0, 0}}));
    // With 5 no entity matches, and a null text pointer also fails.
    EXPECT_FALSE(feature->GetFwFormattedVersion(&text, 5));
    EXPECT_FALSE(feature->GetFwFormattedVersion(nullptr, 0));
}

TEST(FirmwareInfoRequests, MainFirmwareVersionFollowsTheNameRule) {
    FirmwareScript script;
    // Of the three, only entity 2, type 1 named BL3, passes IsMainFirmware. XYZ and a type 2 MPM
    // do not.
    script.entities = {fw_payload(0x00, "XYZ", 0x0101, 0x0001, 0x01),
                       fw_payload(0x02, "MPM", 0x0202, 0x0002, 0x01),
                       fw_payload(0x01, "BL3", 0x00FF, 0x0A00, 0x05)};
    auto device = firmware_device(script);
    auto feature = firmware_feature(device, 1);
    std::string text;
    std::uint16_t build = 0, version = 0;
    int flags = 0;
    EXPECT_TRUE(feature->GetMainFwFormattedVersion(0, &text, &build, &version, &flags));
    // Version 0x00FF and build 0x0A00 come back normalised to 0x0255 and 0x2560. The flags byte
    // 0x05 comes back as read.
    EXPECT_EQ(text, "2.55.2560");
    EXPECT_EQ(build, 0x2560);
    EXPECT_EQ(version, 0x0255);
    EXPECT_EQ(flags, 0x05);
    // Entities are asked in order until the main firmware is found.
    EXPECT_EQ(traffic(*device), (Traffic{{0, -1, 1}, {1, 0, 1}, {1, 1, 1}, {1, 2, 1}}));
    EXPECT_FALSE(feature->GetMainFwFormattedVersion(0, nullptr, &build, &version, &flags));
}

TEST(FirmwareInfoRequests, FindFwInfoByTypeAndShortFwInfoReplies) {
    FirmwareScript script;
    script.entities = {fw_payload(0x00, "MPM", 0x1203, 0x0045, 0x01),
                       fw_payload(0x03, "HWR", 0x0001, 0x0002, 0x00, {7, 6, 5, 4, 3, 2, 1})};
    auto device = firmware_device(script);
    auto feature = firmware_feature(device, 1);
    std::string name;
    std::uint16_t version = 0, build = 0;
    int flags = -1;
    Bytes extra;
    // The first type 3 entity is entity 1, and its fields, its own extra bytes included, are
    // written through the pointers.
    EXPECT_TRUE(feature->FindFwInfoByType(3, &name, &version, &build, &flags, &extra));
    EXPECT_EQ(name, "HWR");
    EXPECT_EQ(version, 1);
    EXPECT_EQ(build, 2);
    EXPECT_EQ(flags, 0);
    EXPECT_EQ(extra, (Bytes{7, 6, 5, 4, 3, 2, 1}));
    EXPECT_FALSE(feature->FindFwInfoByType(9, &name, &version, &build, &flags, &extra));

    std::string version_text, build_text;
    int type = -1;
    // This overload writes version and build as four-hex-digit text.
    EXPECT_TRUE(feature->GetFwInfo(0, &type, &name, &version_text, &build_text, &flags,
                                   static_cast<Bytes*>(nullptr), 0));
    EXPECT_EQ(version_text, "1203");
    EXPECT_EQ(build_text, "0045");

    // Fewer than 16 payload bytes: too short for the synchronous form only.
    Bytes short_reply{0x10, 0xFF, 0x02, 0x11};
    const auto entity = fw_payload(0x00, "MPM", 0x1203, 0x0045, 0x01);
    short_reply.insert(short_reply.end(), entity.begin(), entity.begin() + 15);
    device->script(FakeOutcome::frame(short_reply));
    EXPECT_FALSE(feature->GetFwInfo(0, &type, &name, &version, &build, &flags,
                                    static_cast<Bytes*>(nullptr), 0));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);
    device->script(FakeOutcome::frame(short_reply));
    // The asynchronous form decodes the same short reply and still gets the name.
    EXPECT_EQ(get_in_time(feature->GetFwInfo(0, 1)).name, "MPM");
}

TEST(FirmwareInfoRequests, SerialNumber) {
    FirmwareScript script;
    script.serial = {0x53, 0x4E, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x30};
    auto device = firmware_device(script);
    auto feature = firmware_feature(device, 1);
    std::string text;
    Bytes raw{1, 2, 3};
    // The last argument 1 gives cache mode 1, as the first request shows.
    EXPECT_TRUE(feature->GetDeviceSerialNumber(&text, &raw, 1));
    EXPECT_EQ(text, "SN1234567890");
    // The raw bytes are appended: the three already in raw stay in front of the twelve.
    EXPECT_EQ(raw.size(), 15u);
    EXPECT_EQ(Bytes(raw.begin() + 3, raw.end()), script.serial);
    ASSERT_FALSE(device->requests().empty());
    EXPECT_EQ(device->requests()[0].cache_mode, 1);
    EXPECT_EQ(get_in_time(feature->GetDeviceSerialNumber(0)).text, "SN1234567890");

    // A function 2 header followed by eleven serial bytes, one short of twelve.
    Bytes eleven{0x10, 0xFF, 0x02, 0x21};
    eleven.insert(eleven.end(), script.serial.begin(), script.serial.begin() + 11);
    device->script(FakeOutcome::frame(eleven));
    EXPECT_FALSE(feature->GetDeviceSerialNumber(&text, &raw, 0));
    EXPECT_EQ(last_error_status().code, ErrorCode::CommandResponseTooShort);

    // The detail text of a device failure is not passed on: the exception's status carries a null
    // detail.
    device->script(FakeOutcome::failure(ErrorCode::Vxp20InvalidFunctionId, "from the device", 7));
    try {
        get_in_time(feature->GetDeviceSerialNumber(0));
        ADD_FAILURE() << "no exception";
    } catch (const PortixExceptionVxp20InvalidFunctionId& e) {
        EXPECT_EQ(e.status().detail, nullptr);
    }
    device->script(FakeOutcome::failure(ErrorCode::Vxp20Busy));
    // Busy maps to its own exception type.
    EXPECT_THROW(get_in_time(feature->GetDeviceSerialNumber(0)), PortixExceptionVxp20Busy);
}

TEST(FirmwareInfoRequests, ModelIds) {
    FirmwareScript script;
    script.model_id_high = 0x0001;
    script.model_id1 = 0x1234;
    auto device = firmware_device(script);
    auto feature = firmware_feature(device, 1);
    std::uint32_t model = 0;
    EXPECT_TRUE(feature->GetModelId(&model));
    EXPECT_EQ(model, 0x00011234u);
    EXPECT_EQ(get_in_time(feature->GetModelId()).modelId, 0x00011234u);
    std::uint64_t full = 0;
    EXPECT_TRUE(feature->GetFullModelId(&full));
    // The full model id packs model id high, 3, 2 and 1 from the top word down: 0x0001, 0x3333,
    // 0x2222, 0x1234.
    EXPECT_EQ(full, 0x0001333322221234ull);
    const auto words = get_in_time(feature->GetFullModelId());
    EXPECT_EQ(words.modelId2, 0x2222);
    std::uint32_t extended = 0;
    EXPECT_TRUE(feature->GetExtendedModelId(&extended, 0));
    EXPECT_EQ(extended, 5u);
    EXPECT_EQ(get_in_time(feature->GetExtendedModelId()).extendedModelId, 5u);
    // Every request is function 0, because all model ids come from the entity count reply.
    for (const auto& r : traffic(*device)) {
        EXPECT_EQ(std::get<0>(r), 0);
    }
    ASSERT_GE(traffic(*device).size(), 5u);
    // The fifth request comes from GetExtendedModelId with 0 as its last argument, and it went out
    // with cache mode 0.
    EXPECT_EQ(std::get<2>(traffic(*device)[4]), 0);

    // A null pointer still asks the device.
    device->clear_requests();
    EXPECT_TRUE(feature->GetModelId(nullptr));
    EXPECT_TRUE(feature->GetFullModelId(nullptr));
    EXPECT_EQ(device->requests().size(), 2u);
}

TEST(FirmwareInfoRequests, ModelIdFallsBackToTheProductId) {
    FirmwareScript script;
    auto device = firmware_device(script);
    // model_id_high stays 0, so this product id becomes the model id.
    device->set_product_id(0x1A02);
    auto feature = firmware_feature(device, 1);
    std::uint32_t model = 0;
    EXPECT_TRUE(feature->GetModelId(&model));
    EXPECT_EQ(model, 0x1A02u);
    EXPECT_EQ(get_in_time(feature->GetModelId()).modelId, 0x1A02u);
    std::uint64_t full = 0;
    EXPECT_TRUE(feature->GetFullModelId(&full));
    EXPECT_EQ(full, 0x1A02ull);

    // The excepted product ids report unit id 0.
    device->set_product_id(kUnitIdExceptionProductIds[0]);
    // Changing the product id after the feature exists switches the unit id between 0 and 0x2A, so
    // the id is read at each call.
    EXPECT_EQ(get_in_time(feature->GetEntityCount(1)).unitId, 0u);
    device->set_product_id(0x1A02);
    EXPECT_EQ(get_in_time(feature->GetEntityCount(1)).unitId, 0x2Au);
}

TEST(FirmwareInfoRequests, DeviceGone) {
    FirmwareScript script;
    auto device = firmware_device(script);
    auto feature = firmware_feature(device, 1);
    // Drops the test's handle to the device.
    device.reset();
    std::uint32_t model = 0;
    set_last_error_code(ErrorCode::Success);
    // The boolean form returns false and leaves DeviceRemoved as the last error. The reset to
    // Success above proves this call set it.
    EXPECT_FALSE(feature->GetModelId(&model));
    EXPECT_EQ(last_error_status().code, ErrorCode::DeviceRemoved);
    // The asynchronous forms throw the DeviceRemoved exception.
    EXPECT_THROW(get_in_time(feature->GetFwInfoString()), PortixExceptionDeviceRemoved);
    EXPECT_THROW(get_in_time(feature->GetEntityCount(1)), PortixExceptionDeviceRemoved);
    // The string form returns empty text, with every pointer null.
    EXPECT_EQ(feature->GetFwInfoString(nullptr, nullptr, nullptr), "");
}

} // namespace
} // namespace ffbtest::features
