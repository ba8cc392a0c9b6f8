#include "support/ComInterface.hpp"

#include "tests/support/AllocationControl.hpp"
#include "tests/support/ModuleCount.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace ffbtest::support {
namespace {

using Norv::ComInterface;
using Norv::ReferenceCounter;

// An interface id of our own for the object's second interface.
constexpr IID test_interface = {
    0x6a1c9e02, 0x41d7, 0x4b8e, {0x9c, 0x55, 0x12, 0x8f, 0x3e, 0x70, 0xa4, 0x01}};

class ComInterfaceTest : public ::testing::Test {
protected:
    ComInterface* make() {
        return new ComInterface(module, test_interface, [this] { return handed_out; });
    }

    std::shared_ptr<ReferenceCounter> module = std::make_shared<ReferenceCounter>();
    int target = 0;
    void* handed_out = &target;
};

TEST_F(ComInterfaceTest, CountsReferencesAndFreesItselfAtZeroLoweringTheModuleCount) {
    ComInterface* object = make();
    EXPECT_EQ(count_of(*module), 1u);
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->AddRef(), 3u);
    EXPECT_EQ(object->Release(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(count_of(*module), 1u);
    EXPECT_EQ(object->Release(), 0u);
    EXPECT_EQ(count_of(*module), 0u);
}

TEST_F(ComInterfaceTest, AnswersIUnknownAndItsInterfaceWithTheGettersPointer) {
    ComInterface* object = make();
    for (const IID& iid : {IID_IUnknown, test_interface}) {
        void* pointer = nullptr;
        EXPECT_EQ(object->QueryInterface(iid, &pointer), S_OK);
        EXPECT_EQ(pointer, handed_out);
    }
    // Each answer raised the count: 1 + 2.
    EXPECT_EQ(object->AddRef(), 4u);
    for (int i = 0; i < 4; ++i) {
        object->Release();
    }
    EXPECT_EQ(count_of(*module), 0u);
}

TEST_F(ComInterfaceTest, RefusesOtherInterfacesWithANullPointer) {
    ComInterface* object = make();
    void* pointer = &target;
    EXPECT_EQ(object->QueryInterface(IID_IClassFactory, &pointer), E_NOINTERFACE);
    EXPECT_EQ(pointer, nullptr);
    EXPECT_EQ(object->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    // Neither refusal counted.
    EXPECT_EQ(object->Release(), 0u);
}

TEST_F(ComInterfaceTest, WorksOnItsOwnCountWhenTheModuleCounterIsGone) {
    std::weak_ptr<ReferenceCounter> weak = module;
    module.reset();
    auto* object = new ComInterface(weak, test_interface, [] { return nullptr; });
    EXPECT_EQ(object->AddRef(), 2u);
    EXPECT_EQ(object->Release(), 1u);
    EXPECT_EQ(object->Release(), 0u);
}

TEST_F(ComInterfaceTest, SurvivesTheModuleCounterDisappearingOrReachingZeroWhileAlive) {
    ComInterface* first = make();
    ComInterface* second = make();
    // An unbalanced decrement elsewhere took the module count down to zero:
    // the last object's own decrement must not throw out of Release.
    module->decrement();
    module->decrement();
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_EQ(count_of(*module), 0u);

    module.reset();
    EXPECT_EQ(second->Release(), 0u);
}

// A client that releases once too often reaches the object after its count
// hit zero; the counter's refusal must not leave the COM method.
TEST_F(ComInterfaceTest, AnExtraReleaseThrowsNothingAndFreesNothingTwice) {
    const KeptFreedMemory keep; // the freed object stays as it was left
    ComInterface* object = make();
    ASSERT_EQ(object->Release(), 0u);
    ASSERT_EQ(count_of(*module), 0u);
    ULONG extra = 1;
    EXPECT_NO_THROW(extra = object->Release());
    EXPECT_EQ(extra, 0u);
    EXPECT_EQ(count_of(*module), 0u);
}

} // namespace
} // namespace ffbtest::support
