/*
 * Tests FeatureTable, which records the protocol kinds a device speaks, files feature objects per
 * kind by index and by id, and remembers ids known to be absent. Once every recorded kind has a
 * nonzero count that its inserted features meet, the table also offers a combined numbering across
 * kinds. The tests call add_protocol, then set_loaded, insert and set_count, and only then query.
 * Features are compared by pointer, so plain objects with no device are enough.
 */
#include "device/FeatureTable.hpp"

#include "features/framework/Feature.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ffbtest::device {
namespace {

using portix::FeatureTable;

// A concrete Feature with no behaviour of its own, so the table has distinct objects to compare.
class PlainFeature : public portix::Feature {
public:
    using Feature::Feature;
};

// The empty weak device is enough because the table only stores and returns the pointers.
std::shared_ptr<portix::IFeature> make(int id, int index, int kind) {
    return std::make_shared<PlainFeature>(id, index, std::weak_ptr<portix::IDevice>{}, kind);
}

// Kind 3 wins when recorded, whatever the order. Kinds below 3 never enter the kind set and give
// up the main role to any later kind of 3 or more: {2, 5} gives 5 with kinds {5}. A lone {2} still
// reports 2 as the main protocol, yet has no feature protocol.
TEST(FeatureTable, MainProtocolPrefersVxp20ElseTheFirstRecorded) {
    struct Case {
        std::vector<int> added;
        int protocol;
        std::set<int> kinds;
    };
    const Case cases[] = {
        {{5, 3}, 3, {3, 5}}, {{3, 5}, 3, {3, 5}}, {{2, 5}, 5, {5}},
        {{4, 5}, 4, {4, 5}}, {{2}, 2, {}},        {{5, 4}, 5, {4, 5}},
    };
    for (const auto& c : cases) {
        FeatureTable table;
        for (int kind : c.added) {
            table.add_protocol(kind);
        }
        EXPECT_EQ(table.protocol(), c.protocol);
        EXPECT_EQ(table.protocols(), c.kinds);
        EXPECT_EQ(table.has_feature_protocol(), c.protocol >= 3);
    }
}

TEST(FeatureTable, FirstObjectFiledAtAnIndexWins) {
    FeatureTable table;
    table.add_protocol(3);
    auto first = make(0x8123, 4, 3);
    auto second = make(0x8123, 4, 3);
    // The second insert at index 4 returns the object already filed there, even though its id
    // differs.
    EXPECT_EQ(table.insert(4, 0x8123, first, 3), first);
    EXPECT_EQ(table.insert(4, 0x9999, second, 3), first);
    EXPECT_EQ(table.by_id(0x8123, 3).second, first);
    EXPECT_FALSE(table.by_id(0x9999, 3).first) << "the losing insert leaves the id map alone";
}

// The 12 kind-3 features take combined numbers 0 to 11, and the 4 kind-5 features take 12 to 15.
// So combined number 14 is kind 5's index 2, and index_range(5) is {12, 16}. Passing 1 as the kind
// addresses this combined view.
TEST(FeatureTable, CombinedNumberingShiftsEachKindByTheCountsBelowIt) {
    FeatureTable table;
    table.add_protocol(3);
    table.add_protocol(5);
    table.set_loaded();
    std::vector<std::shared_ptr<portix::IFeature>> vxp;
    std::vector<std::shared_ptr<portix::IFeature>> vlp;
    for (int i = 0; i < 12; ++i) {
        vxp.push_back(make(0x1000 + i, i, 3));
        table.insert(unsigned(i), unsigned(0x1000 + i), vxp.back(), 3);
    }
    table.set_count(3, 12);
    table.set_count(5, 4);
    EXPECT_FALSE(table.complete());
    // Until kind 5's four features are inserted, the table is incomplete and the combined lookup
    // returns null.
    EXPECT_EQ(table.by_index(7, 1), nullptr) << "no combined view before completion";
    for (int i = 0; i < 4; ++i) {
        // Kind 5 shares id 0x1003 with kind 3 at index 3.
        vlp.push_back(make(i == 3 ? 0x1003 : 0x2000 + i, i, 5));
        table.insert(unsigned(i), i == 3 ? 0x1003u : unsigned(0x2000 + i), vlp.back(), 5);
    }
    ASSERT_TRUE(table.complete());
    EXPECT_EQ(table.total_count(), 16);
    EXPECT_EQ(table.by_index(7, 1), vxp[7]);
    EXPECT_EQ(table.by_index(14, 1), vlp[2]);
    EXPECT_EQ(table.index_range(5), (std::pair<int, int>{12, 16}));
    EXPECT_EQ(table.by_id(0x1003, 1).second, vxp[3]) << "the lowest kind keeps a shared id";
    EXPECT_EQ(table.combined_features().size(), 16u);
}

// A count of 0 never completes a kind. With a count of 2, the second insert is needed. An id
// marked absent reads as {true, nullptr} both per kind and in the combined view. clear() drops the
// absent marks, the loaded flag and the main protocol.
TEST(FeatureTable, AbsentIdsAndIncompleteKinds) {
    FeatureTable table;
    table.add_protocol(3);
    table.set_loaded();
    table.insert(0, 0, make(0, 0, 3), 3);
    table.set_count(3, 0);
    EXPECT_FALSE(table.complete()) << "a count of 0 keeps the table incomplete";
    table.set_count(3, 2);
    EXPECT_FALSE(table.complete()) << "fewer features than the count";
    table.insert(1, 1, make(1, 1, 3), 3);
    ASSERT_TRUE(table.complete());
    table.mark_absent(0x1234, 3);
    EXPECT_EQ(table.by_id(0x1234, 3),
              (std::pair<bool, std::shared_ptr<portix::IFeature>>{true, nullptr}));
    EXPECT_EQ(table.by_id(0x1234, 1),
              (std::pair<bool, std::shared_ptr<portix::IFeature>>{true, nullptr}));
    table.clear();
    EXPECT_FALSE(table.by_id(0x1234, 3).first);
    EXPECT_FALSE(table.loaded());
    EXPECT_EQ(table.protocol(), 0);
}

TEST(FeatureTable, NoKindsAtAllIsCompleteAndEmpty) {
    FeatureTable table;
    table.add_protocol(2);
    table.set_loaded();
    // Kind 2 is not a feature kind and kind 3 was never recorded, so the recount covers no kinds.
    // The table ends up complete with zero features.
    table.set_count(3, 1); // recompute over no kinds
    EXPECT_TRUE(table.complete());
    EXPECT_EQ(table.total_count(), 0);
    EXPECT_TRUE(table.combined_features().empty());
}

} // namespace
} // namespace ffbtest::device
