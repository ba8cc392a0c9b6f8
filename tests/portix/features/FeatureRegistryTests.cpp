// Creating feature objects by (id, kind), interface types to ids, and the
// typed casts and lookups.

#include <gtest/gtest.h>

#include <memory>

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "features/discovery/Feature0000ArbalestRoot.hpp"
#include "features/discovery/Feature0000Root.hpp"
#include "features/discovery/Feature0001ArbalestFeatureSet.hpp"
#include "features/discovery/Feature0001FeatureSet.hpp"
#include "features/discovery/Feature0003FirmwareInfo.hpp"
#include "features/discovery/Feature0102Root.hpp"
#include "features/discovery/Feature0103FeatureSet.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCast.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/framework/get_feature.hpp"
#include "tests/portix/features/FeatureTestDevice.hpp"

namespace ffbtest::features {
namespace {

using namespace portix;

// Compares the exact dynamic type, so an object of a class derived from T does not count; a null
// pointer gives false.
template <class T>
bool is(const std::shared_ptr<IFeature>& f) {
    if (!f) {
        return false;
    }
    // Binding to a reference makes typeid report the object's dynamic type rather than the
    // pointer's type.
    const IFeature& feature = *f;
    return typeid(feature) == typeid(T);
}

TEST(FeatureRegistry, CreatesTheClassRegisteredForIdAndKind) {
    auto device = make_device();
    struct Case {
        int id;
        int kind;
        // Checks that the created object is exactly the class expected for this id and kind.
        bool (*check)(const std::shared_ptr<IFeature>&);
    } cases[] = {
        {0x0000, 3, &is<Feature0000Root>},
        {0x0000, 4, &is<Feature0000ArbalestRoot>},
        {0x0001, 3, &is<Feature0001FeatureSet>},
        {0x0001, 4, &is<Feature0001ArbalestFeatureSet>},
        {0x0003, 3, &is<Feature0003FirmwareInfo>},
        {0x0102, 5, &is<Feature0102Root>},
        {0x0103, 5, &is<Feature0103FeatureSet>},
        // Unregistered (kind, id): a plain feature that can still send.
        {0x0103, 3, &is<Feature>},
        {0x0102, 3, &is<Feature>},
        {0x7777, 3, &is<Feature>},
        {0x0000, 9, &is<Feature>},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + "/" + std::to_string(c.kind));
        // Every feature is created at index 5 on the same device, so the getters below must echo
        // these arguments.
        auto f = Feature::create(c.id, 5, device, c.kind);
        ASSERT_NE(f, nullptr);
        EXPECT_TRUE(c.check(f));
        EXPECT_EQ(f->feature_id(), c.id);
        EXPECT_EQ(f->feature_index(), 5);
        EXPECT_EQ(f->protocol_kind(), c.kind);
        EXPECT_EQ(f->device(), device);
        // shared_from_this must point to the same object, so the created feature is already owned
        // by a shared_ptr.
        EXPECT_EQ(f->shared_from_this().get(), dynamic_cast<Feature*>(f.get()));
    }
    // Where create falls back to a plain Feature, create_registered returns null instead. 0x0103
    // is registered only under kind 5, so kind 3 gives null.
    EXPECT_EQ(Feature::create_registered(0x7777, 5, device, 3), nullptr);
    EXPECT_EQ(Feature::create_registered(0x0103, 5, device, 3), nullptr);
    // The Arbalest root is a root.
    auto arbalest = Feature::create(0x0000, 0, device, 4);
    EXPECT_NE(std::dynamic_pointer_cast<Feature0000Root>(arbalest), nullptr);
}

TEST(FeatureRegistry, InterfaceTypesMapToIdsPerKind) {
    // One interface can map to the same id under several kinds, as the root does under kinds 3 and
    // 4.
    EXPECT_EQ(Feature::feature_id_for_type(3, typeid(IFeature0000Root)), 0x0000u);
    EXPECT_EQ(Feature::feature_id_for_type(4, typeid(IFeature0000Root)), 0x0000u);
    EXPECT_EQ(Feature::feature_id_for_type(4, typeid(IFeature0001FeatureSet)), 0x0001u);
    EXPECT_EQ(Feature::feature_id_for_type(3, typeid(IFeature0003FirmwareInfo)), 0x0003u);
    EXPECT_EQ(Feature::feature_id_for_type(5, typeid(IFeature0102Root)), 0x0102u);
    EXPECT_EQ(Feature::feature_id_for_type(5, typeid(IFeature0103FeatureSet)), 0x0103u);
    try {
        // The feature set 0x0103 is registered only under kind 5, so asking under kind 3 throws,
        // and the status detail stays null.
        Feature::feature_id_for_type(3, typeid(IFeature0103FeatureSet));
        ADD_FAILURE() << "no exception";
    } catch (const PortixExceptionFeatureNotPresent& e) {
        EXPECT_EQ(e.status().detail, nullptr);
    }
    EXPECT_THROW(Feature::feature_id_for_type(5, typeid(IFeature0000Root)),
                 PortixExceptionFeatureNotPresent);
    EXPECT_THROW(Feature::feature_id_for_type(42, typeid(IFeature0000Root)),
                 PortixExceptionFeatureNotPresent);
}

// Test-only interfaces and classes, registered under a kind no product uses.
class ITestFeatureA {
public:
    // A virtual destructor makes these empty interfaces polymorphic, which typeid and dynamic_cast
    // need.
    virtual ~ITestFeatureA() = default;
};
class ITestFeatureB {
public:
    virtual ~ITestFeatureB() = default;
};
// FeatureCreator<TestFeatureA> supplies the create function registered in the test below.
class TestFeatureA : public Feature, public FeatureCreator<TestFeatureA>, public ITestFeatureA {
public:
    using Feature::Feature;
};
class TestFeatureB : public Feature, public FeatureCreator<TestFeatureB>, public ITestFeatureB {
public:
    using Feature::Feature;
};

TEST(FeatureRegistry, TheFirstRegistrationOfAnIdOrATypeStays) {
    // A kind no product uses keeps these process-wide registrations from clashing with the real
    // ones.
    constexpr int kind = 77;
    Feature::register_creator(typeid(ITestFeatureA), 0x0A0A, &FeatureCreator<TestFeatureA>::create,
                              kind);
    // Same id again with another class, same type again with another id.
    Feature::register_creator(typeid(ITestFeatureB), 0x0A0A, &FeatureCreator<TestFeatureB>::create,
                              kind);
    Feature::register_creator(typeid(ITestFeatureA), 0x0B0B, &FeatureCreator<TestFeatureB>::create,
                              kind);
    // The results show what was kept. 0x0A0A still creates A, and 0x0B0B, being new, creates B.
    // Type A keeps 0x0A0A, and type B, first seen with 0x0A0A, maps there even though its creator
    // was dropped.
    auto device = make_device();
    EXPECT_TRUE(is<TestFeatureA>(Feature::create(0x0A0A, 1, device, kind)));
    EXPECT_TRUE(is<TestFeatureB>(Feature::create(0x0B0B, 1, device, kind)));
    EXPECT_EQ(Feature::feature_id_for_type(kind, typeid(ITestFeatureA)), 0x0A0Au);
    EXPECT_EQ(Feature::feature_id_for_type(kind, typeid(ITestFeatureB)), 0x0A0Au);
}

TEST(FeatureCast, CastsToTheInterfaceOrFailsWithWrongType) {
    auto device = make_device();
    auto root = Feature::create(0x0000, 0, device, 3);
    auto set = Feature::create(0x0001, 1, device, 3);

    // Resetting first proves that a successful cast leaves Success in place.
    set_last_error_code(ErrorCode::Success);
    auto typed = feature_cast<IFeature0000Root>(root);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(dynamic_cast<IFeature*>(typed.get()), root.get());
    EXPECT_EQ(last_error_status().code, ErrorCode::Success);

    // A feature set is no root, so the cast gives null and sets WrongType with a detail message.
    EXPECT_EQ(feature_cast<IFeature0000Root>(set), nullptr);
    const auto error = last_error_status();
    EXPECT_EQ(error.code, ErrorCode::WrongType);
    ASSERT_NE(error.detail, nullptr);
    EXPECT_STREQ(error.detail, "cannot cast feature to proper type");

    // 0x0102 under kind 3 is unregistered, so create returns a plain Feature that lacks
    // IFeature0102Root.
    EXPECT_EQ(feature_cast<IFeature0102Root>(Feature::create(0x0102, 0, device, 3)), nullptr);
    EXPECT_EQ(last_error_status().code, ErrorCode::WrongType);
}

TEST(GetFeature, FetchesTheTypedFeatureOrLeavesTheReason) {
    auto device = make_device();
    std::shared_ptr<IDevice> as_device = device;
    auto root = Feature::create(0x0000, 0, device, 3);

    // The device holds no feature yet, so the lookup fails with FeatureNotPresent.
    EXPECT_EQ(get_feature<IFeature0000Root>(as_device, 1), nullptr);
    EXPECT_EQ(last_error_status().code, ErrorCode::FeatureNotPresent);

    // From here the fake device answers the lookup with root.
    device->add_feature(root);
    auto typed = get_feature<IFeature0000Root>(as_device, 1);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(dynamic_cast<IFeature*>(typed.get()), root.get());

    // The device answers with a feature under the root's id that is no root.
    device->add_feature(std::make_shared<Feature>(0x0000, 0, device, 3));
    EXPECT_EQ(get_feature<IFeature0000Root>(as_device, 1), nullptr);
    const auto error = last_error_status();
    // A failed cast inside get_feature reports Failure rather than the WrongType that feature_cast
    // sets, though the detail text is the same.
    EXPECT_EQ(error.code, ErrorCode::Failure);
    ASSERT_NE(error.detail, nullptr);
    EXPECT_STREQ(error.detail, "cannot cast feature to proper type");
}

} // namespace
} // namespace ffbtest::features
