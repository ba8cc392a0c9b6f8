// The registration rows of the Arbalest-family features: each id of protocol
// kind 4 makes its class under its interface type, and the ids stay apart
// from the other kinds' (0x0103 of kind 5 is the VLP feature set).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

#include "features/arbalest/Feature0002EngTest.hpp"
#include "features/arbalest/Feature0100DeviceInfo.hpp"
#include "features/arbalest/Feature0101DeviceName.hpp"
#include "features/arbalest/Feature0103Memfault.hpp"
#include "features/arbalest/Feature0104BatterySOC.hpp"
#include "features/arbalest/Feature0305BtHostInfo.hpp"
#include "features/arbalest/Feature0309SwiftlanePairing.hpp"
#include "features/arbalest/Feature030ABTGamingMode.hpp"
#include "features/arbalest/Feature0631OndraDoNotDisturb.hpp"
#include "features/arbalest/Feature0700ShaprMolding.hpp"
#include "features/arbalest/Feature0701ROZodaTapControl.hpp"
#include "features/discovery/interfaces/IFeature0103FeatureSet.hpp"
#include "tests/portix/features/ArbalestFeatureTestSupport.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// One registration row: the feature id, the interface it is registered under, and a check on the
// class the registry makes.
struct Row {
    unsigned id;
    const std::type_info& interface;
    std::function<bool(const std::shared_ptr<IFeature>&)> is_class;
};

// Builds the class check, which is true when the made feature's dynamic type is Class or derives
// from it.
template <class Class>
std::function<bool(const std::shared_ptr<IFeature>&)> is() {
    return [](const std::shared_ptr<IFeature>& f) {
        return std::dynamic_pointer_cast<Class>(f) != nullptr;
    };
}

TEST(ArbalestFeatureRegistration, EveryRowMakesItsClassUnderItsInterface) {
    const Row rows[] = {
        {0x0002, typeid(IFeature0002EngTest), is<Feature0002EngTest>()},
        {0x0100, typeid(IFeature0100DeviceInfo), is<Feature0100DeviceInfo>()},
        {0x0101, typeid(IFeature0101DeviceName), is<Feature0101DeviceName>()},
        {0x0103, typeid(IFeature0103Memfault), is<Feature0103Memfault>()},
        {0x0104, typeid(IFeature0104BatterySOC), is<Feature0104BatterySOC>()},
        {0x0305, typeid(IFeature0305BtHostInfo), is<Feature0305BtHostInfo>()},
        {0x0309, typeid(IFeature0309SwiftlanePairing), is<Feature0309SwiftlanePairing>()},
        {0x030A, typeid(IFeature030ABTGamingMode), is<Feature030ABTGamingMode>()},
        {0x0631, typeid(IFeature0631OndraDoNotDisturb), is<Feature0631OndraDoNotDisturb>()},
        {0x0700, typeid(IFeature0700ShaprMolding), is<Feature0700ShaprMolding>()},
        {0x0701, typeid(IFeature0701ROZodaTapControl), is<Feature0701ROZodaTapControl>()},
    };
    // One device makes every row's feature, each at feature index 7 and protocol kind
    // kProtocolArbalest.
    auto device = make_arbalest_device();
    for (const auto& row : rows) {
        // Hex output names a failing row the way the ids are written, e.g. 30a.
        SCOPED_TRACE(::testing::Message() << std::hex << row.id);
        const auto feature =
            device->make_feature(static_cast<int>(row.id), 7, Feature::kProtocolArbalest);
        ASSERT_TRUE(feature);
        EXPECT_TRUE(row.is_class(feature));
        EXPECT_EQ(feature->feature_id(), static_cast<int>(row.id));
        EXPECT_EQ(feature->protocol_kind(), Feature::kProtocolArbalest);
        // The lookup from interface type back to id within the Arbalest kind must land on the
        // row's id, so the id can be found from the interface alone as well as the other way
        // round.
        EXPECT_EQ(Feature::feature_id_for_type(Feature::kProtocolArbalest, row.interface), row.id);
    }
    // The same id 0x0103 under the VLP kind makes a feature set, not Memfault, so ids are looked
    // up per protocol kind.
    EXPECT_TRUE(std::dynamic_pointer_cast<IFeature0103FeatureSet>(
        device->make_feature(0x0103, 1, Feature::kProtocolVlp)));
}

} // namespace
} // namespace ffbtest::features
