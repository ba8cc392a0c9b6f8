/*
 * Tests for ServerClassFactory, a COM class factory that counts itself in a shared module
 * ReferenceCounter and hands CreateInstance requests to a creator function. The fixture's creator
 * records each call and the requested IID, stores the address of created in the out pointer and
 * returns creator_result, so tests see exactly what passed through. count_of reads the module
 * count without changing it. This lets each test check that creation, LockServer and the final
 * Release leave the module count balanced.
 */
#include "support/ServerClassFactory.hpp"

#include "tests/support/AllocationControl.hpp"
#include "tests/support/ModuleCount.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace ffbtest::support {
namespace {

using Norv::ReferenceCounter;
using Norv::ServerClassFactory;

constexpr IID requested_interface = {
    0x6a1c9e02, 0x41d7, 0x4b8e, {0x9c, 0x55, 0x12, 0x8f, 0x3e, 0x70, 0xa4, 0x02}};

class ServerClassFactoryTest : public ::testing::Test {
protected:
    ServerClassFactory* make(ServerClassFactory::Creator creator) {
        return ServerClassFactory::create(module, std::move(creator));
    }
    ServerClassFactory* make() {
        // creator_result is read through this when the creator is called, so a test can change it
        // after the factory is made.
        return make([this](const IID& riid, void** ppv) {
            ++creator_calls;
            last_iid = riid;
            *ppv = &created;
            return creator_result;
        });
    }

    std::shared_ptr<ReferenceCounter> module = std::make_shared<ReferenceCounter>();
    int creator_calls = 0;
    IID last_iid = IID_NULL;
    int created = 0;
    HRESULT creator_result = S_OK;
};

TEST_F(ServerClassFactoryTest, LivesLikeDllGetClassObjectHandsItOut) {
    ServerClassFactory* factory = make();
    // A new factory starts with one COM reference and adds one to the module count.
    EXPECT_EQ(count_of(*module), 1u);

    void* handed_out = nullptr;
    ASSERT_EQ(factory->QueryInterface(IID_IClassFactory, &handed_out), S_OK);
    // QueryInterface added a reference, and releasing it returns to 1. These are the steps
    // DllGetClassObject takes when it hands the factory out and drops its own reference.
    EXPECT_EQ(factory->Release(), 1u);
    EXPECT_EQ(handed_out, static_cast<IClassFactory*>(factory));

    auto* client = static_cast<IClassFactory*>(handed_out);
    EXPECT_EQ(client->AddRef(), 2u);
    EXPECT_EQ(client->Release(), 1u);
    EXPECT_EQ(client->Release(), 0u);
    // The last Release ends the factory and takes the module count back to 0.
    EXPECT_EQ(count_of(*module), 0u);
}

// Each allocation that create makes fails in turn: create gives null, which
// DllGetClassObject reports as E_OUTOFMEMORY, and leaves neither a block nor
// a module count behind.
TEST_F(ServerClassFactoryTest, CreateGivesNullWithoutALeakWhenAnAllocationFails) {
    // Raises the index of the allocation to fail until an attempt runs with no failure, so each
    // allocation that create makes is made to fail once.
    for (int failing = 0;; ++failing) {
        ServerClassFactory* factory = nullptr;
        bool failed = false;
        long outstanding = 0;
        {
            FailingAllocation fail(failing);
            factory = make();
            failed = fail.failed();
            outstanding = fail.outstanding();
        }
        if (!failed) {
            ASSERT_NE(factory, nullptr);
            EXPECT_EQ(factory->Release(), 0u);
            // The factory and its IUnknown are separate blocks.
            EXPECT_GE(failing, 2);
            break;
        }
        // Each failure must give null and leave neither an allocated block nor a module count.
        EXPECT_EQ(factory, nullptr) << "allocation " << failing;
        EXPECT_EQ(outstanding, 0) << "allocation " << failing;
        EXPECT_EQ(count_of(*module), 0u) << "allocation " << failing;
    }
    EXPECT_EQ(count_of(*module), 0u);
}

TEST_F(ServerClassFactoryTest, AnswersIUnknownAndIClassFactoryWithItself) {
    ServerClassFactory* factory = make();
    void* pointer = nullptr;
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, &pointer), S_OK);
    EXPECT_EQ(pointer, static_cast<IClassFactory*>(factory));
    // Preset to a non-null address so the test sees the failing QueryInterface clear it.
    pointer = &created;
    EXPECT_EQ(factory->QueryInterface(requested_interface, &pointer), E_NOINTERFACE);
    EXPECT_EQ(pointer, nullptr);
    // The successful QueryInterface added a reference, so two Releases are needed.
    EXPECT_EQ(factory->Release(), 1u);
    EXPECT_EQ(factory->Release(), 0u);
}

TEST_F(ServerClassFactoryTest, CreateInstancePassesTheRequestAndResultThrough) {
    ServerClassFactory* factory = make();
    // Set after make; the creator reads it only when called.
    creator_result = static_cast<HRESULT>(0x80070057); // E_INVALIDARG
    void* object = nullptr;
    EXPECT_EQ(factory->CreateInstance(nullptr, requested_interface, &object),
              static_cast<HRESULT>(0x80070057));
    EXPECT_EQ(creator_calls, 1);
    EXPECT_TRUE(IsEqualIID(last_iid, requested_interface));
    // The creator's out pointer reaches the caller even though the creator reported failure.
    EXPECT_EQ(object, &created);
    factory->Release();
}

TEST_F(ServerClassFactoryTest, CreateInstanceRefusesAggregationWithoutCallingTheCreator) {
    ServerClassFactory* factory = make();
    void* object = &created;
    // outer only needs to be non-null. The test expects the request refused before the creator
    // runs, with the out pointer set to null and a fixed error code.
    auto* outer = reinterpret_cast<IUnknown*>(&created);
    EXPECT_EQ(factory->CreateInstance(outer, requested_interface, &object),
              static_cast<HRESULT>(0x80040110));
    EXPECT_EQ(creator_calls, 0);
    EXPECT_EQ(object, nullptr);
    factory->Release();
}

TEST_F(ServerClassFactoryTest, CreateInstanceWithoutCreatorOrWithAThrowingOne) {
    ServerClassFactory* empty = make(nullptr);
    void* object = nullptr;
    // A factory made without a creator answers CreateInstance with a fixed error code.
    EXPECT_EQ(empty->CreateInstance(nullptr, requested_interface, &object),
              static_cast<HRESULT>(0x80004001));
    empty->Release();

    ServerClassFactory* throwing =
        make([](const IID&, void**) -> HRESULT { throw std::runtime_error("creator failed"); });
    // An exception from the creator does not escape CreateInstance; it comes back as E_UNEXPECTED.
    EXPECT_EQ(throwing->CreateInstance(nullptr, requested_interface, &object), E_UNEXPECTED);
    throwing->Release();
    EXPECT_EQ(count_of(*module), 0u);
}

TEST_F(ServerClassFactoryTest, LockServerIsBalanced) {
    ServerClassFactory* factory = make();
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    // The factory's own count plus two locks gives 3; two unlocks bring it back to 1.
    EXPECT_EQ(count_of(*module), 3u);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(count_of(*module), 1u);
    factory->Release();
    EXPECT_EQ(count_of(*module), 0u);
}

TEST_F(ServerClassFactoryTest, UnmatchedUnlockAtZeroIsRefusedWithoutAnException) {
    ServerClassFactory* factory = make();
    // The first unmatched unlock takes away the factory's own count ...
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    EXPECT_EQ(count_of(*module), 0u);
    // ... the next finds the counter at zero.
    EXPECT_EQ(factory->LockServer(FALSE), E_UNEXPECTED);
    EXPECT_EQ(count_of(*module), 0u);
    // The factory's final Release still returns 0 and leaves the module count at 0.
    EXPECT_EQ(factory->Release(), 0u);
    EXPECT_EQ(count_of(*module), 0u);
}

TEST_F(ServerClassFactoryTest, LockServerAfterTheModuleCounterIsGoneChangesNothing) {
    ServerClassFactory* factory = make();
    // Dropping the fixture's pointer destroys the counter while the factory lives. The test
    // expects the factory not to keep the counter alive, so LockServer returns S_FALSE and changes
    // nothing.
    module.reset();
    EXPECT_EQ(factory->LockServer(TRUE), S_FALSE);
    EXPECT_EQ(factory->LockServer(FALSE), S_FALSE);
    EXPECT_EQ(factory->Release(), 0u);
}

} // namespace
} // namespace ffbtest::support
