// A tick allocates nothing: it runs 125 times a second on a thread of the
// highest priority, inside the game's process.
#include "tests/legacy_driver/AllocationCount.hpp"
#include "tests/legacy_driver/MixedEffectRig.hpp"

#include <gtest/gtest.h>

namespace ffbtest::legacy::mixed {
namespace {

TEST(TickAllocation, TicksOfEveryKindAllocateNothing) {
    for (const Kind& kind : EveryKind()) {
        SCOPED_TRACE(kind.name);
        std::unique_ptr<Rig> rig = kind.make();
        rig->Load();
        // The first ticks hand the device condition slots out.
        rig->Tick(8);
        rig->Tick(8);
        AllocationCount count;
        for (int tick = 0; tick < 200; ++tick)
            rig->Tick(tick % 10 == 3 ? 9 : 8);
        EXPECT_EQ(0u, count.Value());
    }
}

} // namespace
} // namespace ffbtest::legacy::mixed
