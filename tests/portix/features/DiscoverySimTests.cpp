// A whole discovery driven through the feature classes: Root, FeatureSet enumeration and
// FirmwareInfo for VXP 2.0 and Arbalest, and the VLP root and feature set, each talking
// to a FakeDevice that forwards its frames to a simulated wheel. Expected values are the
// simulated wheel's tables, as a device would report them.
#include "tests/sim/FakeDevice.hpp"
#include "tests/sim/SimulatedVxpDevice.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "features/discovery/interfaces/IFeature0001FeatureSet.hpp"
#include "features/discovery/interfaces/IFeature0003FirmwareInfo.hpp"
#include "features/discovery/interfaces/IFeature0102Root.hpp"
#include "features/discovery/interfaces/IFeature0103FeatureSet.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/IFeature0000Root.hpp"
#include "tests/common/Eventually.hpp"

#include <gtest/gtest.h>

namespace ffbtest::features {
namespace {

// One row of the wheel's feature table. The same rows seed the simulation in SetUp and serve as
// the expected values during enumeration.
struct Listed {
    std::uint16_t id;
    std::uint8_t type;
    std::uint8_t version;
};

// Root, FeatureSet and FirmwareInfo (built in), then three wheel features whose type
// bytes set one flag each.
const Listed kWheel[] = {
    {0x0001, 0x00, 0}, {0x0003, 0x00, 1}, {0x8123, 0x20, 1}, {0x807A, 0x40, 0}, {0x8130, 0x90, 2}};

// The expected GetFwInfoString text "0MPM120300450000002A" comes from the second entity: type 0,
// name MPM, version 0x1203 and build 0x0045 as hex digits, then unit id 0x0000002A. The test also
// expects entityIndex 1, the entity that carries flags 0x01.
FirmwareDescription wheel_firmware() {
    FirmwareDescription fw;
    fw.unit_id = 0x0000002A;
    FirmwareEntity boot;
    boot.type = 1;
    boot.name = "BL3";
    boot.version = 0x0102;
    boot.build = 0x0003;
    FirmwareEntity main;
    main.type = 0;
    main.name = "MPM";
    main.version = 0x1203;
    main.build = 0x0045;
    main.flags = 0x01;
    fw.entities = {boot, main};
    const std::string serial = "ABCDEFGHIJKL";
    fw.serial_number = Bytes(serial.begin(), serial.end());
    return fw;
}

class Discovery : public ::testing::Test {
protected:
    void SetUp() override {
        // The loop starts at 2 because the first two rows (0x0001, 0x0003) are built into the
        // simulated wheel. Only the three wheel features are added, and the table still lists all
        // five as GetCount reports them.
        for (std::size_t i = 2; i < std::size(kWheel); ++i) {
            simulated->add_feature(kWheel[i].id, kWheel[i].type, kWheel[i].version);
        }
        simulated->set_firmware(wheel_firmware());
    }

    // Each test configures `simulated` (protocol, VLP, injected faults) and then calls this. Every
    // frame the returned device sends is answered by that one simulated wheel.
    std::shared_ptr<FakeDevice> connect(int protocol) {
        FakeDevice::Options options;
        options.protocol = protocol;
        auto device = FakeDevice::create(options);
        device->forward_to(simulated);
        return device;
    }

    // A fresh simulated wheel for each test. request_count reads its log of requests.
    std::shared_ptr<SimulatedVxpDevice> simulated = std::make_shared<SimulatedVxpDevice>();
};

TEST_F(Discovery, Vxp20WheelIsListedAndItsFirmwareIdentified) {
    auto device = connect(3);
    auto root = device->make<portix::IFeature0000Root>(0x0000, 0);
    ASSERT_TRUE(root);

    std::uint8_t major = 0;
    std::uint32_t minor = 0;
    // The simulated wheel reports software version 4.2.
    ASSERT_TRUE(root->TargetSw(&major, &minor));
    EXPECT_EQ(major, 4);
    EXPECT_EQ(minor, 2u);

    int set_index = -1;
    // Only the index output is wanted, so the other outputs are null. FeatureSet is the first
    // listed row, so it sits at index 1.
    ASSERT_TRUE(root->GetFeature(0x0001, &set_index, nullptr, nullptr, nullptr, nullptr, 1));
    ASSERT_EQ(set_index, 1);
    auto feature_set = device->make<portix::IFeature0001FeatureSet>(0x0001, set_index);
    ASSERT_TRUE(feature_set);
    std::uint32_t count = 0;
    ASSERT_TRUE(feature_set->GetCount(&count));
    ASSERT_EQ(count, std::size(kWheel));
    // Feature set indexes are 1-based, so index i maps to kWheel[i - 1]. For example, index 3 is
    // 0x8123 with type 0x20, so only typeBit5 is true.
    for (std::uint32_t index = 1; index <= count; ++index) {
        const auto entry = get_in_time(feature_set->GetFeatureId(static_cast<int>(index)));
        const Listed& expected = kWheel[index - 1];
        EXPECT_EQ(entry.featureId, expected.id) << "index " << index;
        EXPECT_EQ(entry.typeBit7, (expected.type & 0x80) != 0) << "index " << index;
        EXPECT_EQ(entry.typeBit6, (expected.type & 0x40) != 0) << "index " << index;
        EXPECT_EQ(entry.typeBit5, (expected.type & 0x20) != 0) << "index " << index;
        // 0x8130's type 0x90 does have bit 4 set, but a VXP 2.0 entry leaves typeBit4 false. The
        // Arbalest test is where bit 4 is checked.
        EXPECT_FALSE(entry.typeBit4) << "bit 4 is not reported for VXP 2.0";
        EXPECT_EQ(entry.version, expected.version) << "index " << index;
    }

    // FirmwareInfo, created the way the device core does: index and version from GetFeature.
    const auto located = get_in_time(root->GetFeature(0x0003, 1));
    // Index 2 because 0x0003 is the second listed row. Version 1 comes from that row.
    ASSERT_EQ(located.featureIndex, 2u);
    ASSERT_EQ(located.version, 1u);
    // make_feature returns the base object. The version is set through the Feature cast before the
    // object is used as the FirmwareInfo interface.
    auto created = device->make_feature(0x0003, static_cast<int>(located.featureIndex));
    std::dynamic_pointer_cast<portix::Feature>(created)->set_version(
        static_cast<int>(located.version));
    auto firmware = std::dynamic_pointer_cast<portix::IFeature0003FirmwareInfo>(created);
    ASSERT_TRUE(firmware);

    const auto info = get_in_time(firmware->GetFwInfoString());
    EXPECT_EQ(info.text, "0MPM120300450000002A"); // the active entity, then the unit id
    EXPECT_EQ(info.entityIndex, 1);
    EXPECT_EQ(info.featureIndex, 2);
    EXPECT_EQ(info.featureVersion, 1);
    std::string version_text;
    EXPECT_TRUE(firmware->GetFwFormattedVersion(&version_text, 0));
    // "12.3.45" is the active entity's version 0x1203 split into 12 and 3, then its build 0x0045.
    EXPECT_EQ(version_text, "12.3.45");
    EXPECT_EQ(get_in_time(firmware->GetDeviceSerialNumber(1)).text, "ABCDEFGHIJKL");

    // An id the wheel lacks comes back as index 0, not as an error.
    EXPECT_EQ(get_in_time(root->GetFeature(0x1B04, 0)).featureIndex, 0u);
    // Under VXP 2.0 each GetFeatureId step sends its own function 1 request to 0x0001, so the
    // total equals count (5).
    EXPECT_EQ(simulated->request_count(RequestFilter::for_function(0x0001, 1)), count);
}

TEST_F(Discovery, ArbalestWheelListsSeveralEntriesPerReply) {
    // The simulated protocol is switched before connect. The device and both features are then
    // built with protocol 4.
    simulated->set_protocol(SimulatedVxpDevice::Protocol::Arbalest);
    auto device = connect(4);
    auto root = device->make<portix::IFeature0000Root>(0x0000, 0, 4);
    ASSERT_TRUE(root);
    EXPECT_EQ(get_in_time(root->GetFeature(0x0001, 1)).featureIndex, 1u);
    auto feature_set = device->make<portix::IFeature0001FeatureSet>(0x0001, 1, 4);
    ASSERT_TRUE(feature_set);

    // This GetCount overload returns a result whose count field is read, unlike the pointer form
    // used in the VXP 2.0 test.
    const auto count = get_in_time(feature_set->GetCount()).count;
    ASSERT_EQ(count, std::size(kWheel));
    for (std::uint32_t index = 1; index <= count; ++index) {
        const auto entry = get_in_time(feature_set->GetFeatureId(static_cast<int>(index)));
        EXPECT_EQ(entry.featureId, kWheel[index - 1].id) << "index " << index;
        EXPECT_EQ(entry.typeBit4, (kWheel[index - 1].type & 0x10) != 0) << "index " << index;
    }
    // Three entries a reply: indexes 1 and 4 are asked, 2, 3 and 5 come from the cache.
    EXPECT_EQ(simulated->request_count(RequestFilter::for_function(0x0001, 1)), 2u);
}

TEST_F(Discovery, VlpRootAndFeatureSetAcrossFragments) {
    simulated->enable_vlp(19, 63);
    // The test expects byte0 and byte1 from the first two bytes and `bits` from the last byte,
    // 0x03.
    simulated->set_vlp_capabilities({0x01, 0x02, 0x00, 0x00, 0x00, 0x03});
    // The VLP table holds the built-in 0x0103 plus the two features added here, which is why
    // GetCount expects 3.
    simulated->add_vlp_feature(0x8123, 0x40, 3, 0x01020304);
    simulated->add_vlp_feature(0x807A, 0x00, 1, 0);
    auto device = connect(3);
    auto root = device->make<portix::IFeature0102Root>(0x0102, 0, 5);
    ASSERT_TRUE(root);

    const auto capabilities = get_in_time(root->ProtocolCapabilities());
    EXPECT_EQ(capabilities.byte0, 1u);
    EXPECT_EQ(capabilities.byte1, 2u);
    EXPECT_EQ(capabilities.bits, 3u);
    const auto located = get_in_time(root->GetFeature(0x0103, 1));
    ASSERT_EQ(located.featureIndex, 1u);
    // 0x8130 was only added to the VXP table, not the VLP one, so the VLP root reports index 0 for
    // it.
    EXPECT_EQ(get_in_time(root->GetFeature(0x8130, 1)).featureIndex, 0u);

    auto feature_set = device->make<portix::IFeature0103FeatureSet>(0x0103, 1, 5);
    ASSERT_TRUE(feature_set);
    EXPECT_EQ(get_in_time(feature_set->GetCount()).count, 3u);
    // Index 2 is the first added VLP feature, 0x8123, with its type 0x40, version 3 and value
    // 0x01020304.
    const auto ffb = get_in_time(feature_set->GetFeatureId(2));
    EXPECT_EQ(ffb.featureIndex, 2u);
    EXPECT_EQ(ffb.featureId, 0x8123u);
    EXPECT_TRUE(ffb.typeBit6);
    EXPECT_EQ(ffb.version, 3u);
    EXPECT_EQ(ffb.featureValue, 0x01020304u);

    // 29 payload bytes: two reply fragments of the 20-byte report.
    const auto all = get_in_time(feature_set->GetAllFeatureIds()).features;
    ASSERT_EQ(all.size(), 3u);
    // The entries come back in index order: the feature set itself first, then the features in the
    // order they were added.
    EXPECT_EQ(all[0].featureId, 0x0103u);
    EXPECT_EQ(all[1].featureValue, 0x01020304u);
    EXPECT_EQ(all[2].featureId, 0x807Au);
    EXPECT_EQ(all[2].featureIndex, 3u);
}

TEST_F(Discovery, DeviceErrorsAndSilenceFailTheStepAndLeaveTheFeatureUsable) {
    auto device = connect(3);
    auto feature_set = device->make<portix::IFeature0001FeatureSet>(0x0001, 1);
    ASSERT_TRUE(feature_set);

    // Each injected fault covers one request. The fourth call is answered normally, which shows
    // that a failed step leaves the feature usable.
    simulated->inject_busy(1, RequestFilter::for_function(0x0001, 1));
    EXPECT_THROW(get_in_time(feature_set->GetFeatureId(3)), portix::PortixExceptionVxp20Busy);
    simulated->inject_silence(1);
    EXPECT_THROW(get_in_time(feature_set->GetFeatureId(3)), portix::PortixExceptionNoResponse);
    simulated->inject_wrong_software_id(1);
    // A reply carrying a wrong software id is surfaced as no response, the same as silence.
    EXPECT_THROW(get_in_time(feature_set->GetFeatureId(3)), portix::PortixExceptionNoResponse);
    EXPECT_EQ(get_in_time(feature_set->GetFeatureId(3)).featureId, 0x8123u);

    // Beyond the count the wheel answers out of range.
    int id = 0;
    // Index 9 is past the count of 5. The pointer overload reports failure by returning false and
    // setting the last error rather than by throwing.
    EXPECT_FALSE(feature_set->GetFeatureId(9, &id, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(portix::last_error_status().code, portix::ErrorCode::Vxp20OutOfRange);
}

} // namespace
} // namespace ffbtest::features
