// The effect store's records, play states and the messages that tell the
// driver thread of every change.
#include "tests/common/BoundedThread.hpp"
#include "tests/common/Present.hpp"
#include "tests/vxp_driver/EffectStoreFixture.hpp"

#include <atomic>
#include <chrono>

namespace ffbtest::vxp {
namespace {

using Kind = PostedEffectMessage::Kind;
using Norv::DirectInput::EffectState;

// Adds helpers that make a constant force and read a record's play state.
class EffectStoreRecords : public EffectStoreFixture {
protected:
    // Creates a constant force of the given magnitude and download flags and returns its handle;
    // create() fails the test if the store refuses it.
    DWORD constant(LONG magnitude = 5000, DWORD flags = kAllParameters) {
        EffectDescription description;
        description.block(DICONSTANTFORCE{magnitude});
        return create(EffectId::Constant, description, flags);
    }
    // Looks up the record for the handle; present receives find's result along with a label naming
    // what was sought.
    EffectState state(DWORD handle) {
        return present(store.find(handle), "the effect of the handle")->state();
    }
};

// Handles come from one counter that reset() does not rewind, so the effect after the reset gets
// 3. Each new effect posts Update, and the reset posts a single ResetAll with handle 0.
TEST_F(EffectStoreRecords, HandlesCountUpAndAreNotReusedAfterReset) {
    EXPECT_EQ(constant(), 1u);
    EXPECT_EQ(constant(), 2u);
    store.reset();
    EXPECT_FALSE(store.find(1).has_value());
    EXPECT_EQ(constant(), 3u);
    EXPECT_EQ(messages->take(), (std::vector<PostedEffectMessage>{{Kind::Update, kSerial, 1},
                                                                  {Kind::Update, kSerial, 2},
                                                                  {Kind::ResetAll, kSerial, 0},
                                                                  {Kind::Update, kSerial, 3}}));
}

// changed starts true to show that download writes false when the description equals the stored
// one; the handle stays at 1 and nothing is posted.
TEST_F(EffectStoreRecords, ARepeatedDownloadChangesNothingAndPostsNothing) {
    EffectDescription description;
    description.block(DICONSTANTFORCE{5000});
    DWORD handle = create(EffectId::Constant, description);
    messages->take();

    bool changed = true;
    ASSERT_TRUE(
        store.download(EffectId::Constant, &handle, description.get(), kAllParameters, &changed));
    EXPECT_FALSE(changed);
    EXPECT_EQ(handle, 1u);
    EXPECT_TRUE(messages->take().empty());
}

// DIEP_START counts as a change only when the effect is not already playing. Once stopped, the
// same download plays it again and posts Update, not UpdateState.
TEST_F(EffectStoreRecords, StartFlagPlaysAndPostsOnlyWhenNotPlayingYet) {
    EffectDescription description;
    description.block(DICONSTANTFORCE{5000});
    DWORD handle = 0;
    bool changed = false;
    ASSERT_TRUE(store.download(EffectId::Constant, &handle, description.get(),
                               kAllParameters | DIEP_START, &changed));
    EXPECT_EQ(state(handle), EffectState::Playing);
    messages->take();

    ASSERT_TRUE(store.download(EffectId::Constant, &handle, description.get(),
                               kAllParameters | DIEP_START, &changed));
    EXPECT_FALSE(changed);
    EXPECT_TRUE(messages->take().empty());

    store.stop(handle);
    messages->take();
    ASSERT_TRUE(store.download(EffectId::Constant, &handle, description.get(),
                               kAllParameters | DIEP_START, &changed));
    EXPECT_TRUE(changed);
    EXPECT_EQ(messages->take(),
              (std::vector<PostedEffectMessage>{{Kind::Update, kSerial, handle}}));
}

// DIEP_NODOWNLOAD still stores the record and hands out handle 1, and the magnitude 5000 reads
// back as 5000 / 10000 = 0.5, yet no message reaches the driver thread.
TEST_F(EffectStoreRecords, NoDownloadChangesTheRecordButPostsNothing) {
    const DWORD handle = constant(5000, kAllParameters | DIEP_NODOWNLOAD);
    EXPECT_EQ(handle, 1u);
    EXPECT_FLOAT_EQ(parameters(handle).real(0), 0.5f);
    EXPECT_TRUE(messages->take().empty());
}

// start and stop each post UpdateState. destroy posts Destroy but leaves the record for the driver
// thread, and remove then deletes it without posting anything.
TEST_F(EffectStoreRecords, StartStopAndDestroyPostTheirMessages) {
    const DWORD handle = constant();
    messages->take();
    EXPECT_TRUE(store.start(handle));
    EXPECT_EQ(state(handle), EffectState::Playing);
    EXPECT_TRUE(store.stop(handle));
    EXPECT_EQ(state(handle), EffectState::Stopped);
    EXPECT_TRUE(store.destroy(handle));
    EXPECT_TRUE(store.find(handle).has_value()) << "removed by the driver thread, not here";
    EXPECT_EQ(messages->take(),
              (std::vector<PostedEffectMessage>{{Kind::UpdateState, kSerial, handle},
                                                {Kind::UpdateState, kSerial, handle},
                                                {Kind::Destroy, kSerial, handle}}));
    store.remove(handle);
    EXPECT_FALSE(store.find(handle).has_value());
    EXPECT_TRUE(messages->take().empty());
}

// Handle 9 was never issued, so all three calls return false.
TEST_F(EffectStoreRecords, UnknownHandlesAreRefusedWithoutMessages) {
    constant();
    messages->take();
    EXPECT_FALSE(store.start(9));
    EXPECT_FALSE(store.stop(9));
    EXPECT_FALSE(store.destroy(9));
    EXPECT_TRUE(messages->take().empty());
}

// Effect a was never started and still gets its own Update, so stop_all posts one message for each
// record, in handle order, whatever its state.
TEST_F(EffectStoreRecords, StopAllStopsEveryEffectWithOneUpdateEach) {
    const DWORD a = constant();
    const DWORD b = constant();
    store.start(b);
    messages->take();
    store.stop_all();
    EXPECT_EQ(state(a), EffectState::Stopped);
    EXPECT_EQ(state(b), EffectState::Stopped);
    EXPECT_EQ(messages->take(), (std::vector<PostedEffectMessage>{{Kind::Update, kSerial, a},
                                                                  {Kind::Update, kSerial, b}}));
}

// Pausing holds what plays; continuing resumes what was held, and never
// starts an effect that was stopped when the device was paused.
TEST_F(EffectStoreRecords, PauseAndContinueTouchOnlyThePlayingEffects) {
    // The stopped effect stays Stopped through both calls, and only the playing one is posted each
    // time. all_paused is true while one record is Stopped and the other Paused.
    const DWORD stopped = constant();
    const DWORD playing = constant();
    store.start(playing);
    messages->take();

    store.pause_all();
    EXPECT_EQ(state(stopped), EffectState::Stopped);
    EXPECT_EQ(state(playing), EffectState::Paused);
    EXPECT_TRUE(store.all_paused());
    EXPECT_EQ(messages->take(),
              (std::vector<PostedEffectMessage>{{Kind::Update, kSerial, playing}}));

    store.continue_all();
    EXPECT_EQ(state(stopped), EffectState::Stopped);
    EXPECT_EQ(state(playing), EffectState::Playing);
    EXPECT_EQ(messages->take(),
              (std::vector<PostedEffectMessage>{{Kind::Update, kSerial, playing}}));
}

// An empty store counts as all stopped but not as all paused. One stopped record keeps all_stopped
// true, and a playing one makes both false.
TEST_F(EffectStoreRecords, AllStoppedAndAllPausedOfAnEmptyStore) {
    EXPECT_TRUE(store.all_stopped());
    EXPECT_FALSE(store.all_paused());
    const DWORD handle = constant();
    EXPECT_TRUE(store.all_stopped());
    store.start(handle);
    EXPECT_FALSE(store.all_stopped());
    EXPECT_FALSE(store.all_paused());
}

// stop_slots returns how many effects it stopped: here 1, since only b sat in slot 7. The effect
// in slot 4 keeps playing and is still found by its slot.
TEST_F(EffectStoreRecords, ExpiredSlotsStopTheirEffects) {
    const DWORD a = constant();
    const DWORD b = constant();
    store.start(a);
    store.start(b);
    ASSERT_TRUE(store.set_slot(a, 4));
    ASSERT_TRUE(store.set_slot(b, 7));
    EXPECT_EQ(store.stop_slots({7}), 1u);
    EXPECT_EQ(state(a), EffectState::Playing);
    EXPECT_EQ(state(b), EffectState::Stopped);
    EXPECT_EQ(present(store.find_by_slot(4), "the effect in slot 4")->handle(), a);
}

// The wheel may name slots the driver never filled, slot 0 among them; an
// effect not yet on the wheel (slot 0) is not the one it means.
TEST_F(EffectStoreRecords, ExpiredSlotsThatNoRecordHoldsChangeNothing) {
    // not_yet is never given a slot, so it is in slot 0, which stop_slots and find_by_slot must
    // not match.
    const DWORD on_wheel = constant();
    const DWORD not_yet = constant();
    store.start(on_wheel);
    store.start(not_yet);
    store.set_slot(on_wheel, 3);

    EXPECT_EQ(store.stop_slots({0, 9}), 0u);
    EXPECT_EQ(state(not_yet), EffectState::Playing);
    EXPECT_EQ(state(on_wheel), EffectState::Playing);
    EXPECT_FALSE(store.find_by_slot(0).has_value());

    // An unknown slot does not end the walk either.
    EXPECT_EQ(store.stop_slots({9, 3}), 1u);
    EXPECT_EQ(state(on_wheel), EffectState::Stopped);
    EXPECT_EQ(state(not_yet), EffectState::Playing);
}

// An empty weak_ptr means there is no driver thread: downloads, starts and resets still change the
// records, and a null changed pointer is accepted.
TEST_F(EffectStoreRecords, WithoutTheDriverThreadChangesAreMadeAndNothingIsPosted) {
    Norv::DirectInput::EffectStore orphan{std::weak_ptr<Norv::DirectInput::IEffectMessages>()};
    EffectDescription description;
    description.block(DICONSTANTFORCE{5000});
    DWORD handle = 0;
    ASSERT_TRUE(
        orphan.download(EffectId::Constant, &handle, description.get(), kAllParameters, nullptr));
    EXPECT_TRUE(orphan.start(handle));
    EXPECT_TRUE(present(orphan.find(handle), "the effect of the handle")->is_playing());
    orphan.reset();
    EXPECT_FALSE(orphan.find(handle).has_value());
}

// The description goes out of scope before the record is read, so the axes, direction, envelope
// and block checked below must be the store's own copies; the flags are kept as given.
TEST_F(EffectStoreRecords, TheDescriptionKeepsItsOwnCopies) {
    DWORD handle = 0;
    {
        EffectDescription description;
        description.direction(-4500).envelope(100, 200, 300, 400).block(DICONSTANTFORCE{77});
        ASSERT_TRUE(store.download(EffectId::Constant, &handle, description.get(), kAllParameters,
                                   nullptr));
    }
    const auto effect = store.find(handle);
    ASSERT_TRUE(effect);
    const DIEFFECT d = effect->description();
    EXPECT_EQ(effect->flags(), kAllParameters);
    ASSERT_EQ(d.cAxes, 1u);
    ASSERT_NE(d.rgdwAxes, nullptr);
    ASSERT_NE(d.rglDirection, nullptr);
    EXPECT_EQ(d.rgdwAxes[0], static_cast<DWORD>(DIJOFS_X));
    EXPECT_EQ(d.rglDirection[0], -4500);
    ASSERT_NE(d.lpEnvelope, nullptr);
    EXPECT_EQ(d.lpEnvelope->dwFadeTime, 400u);
    ASSERT_EQ(d.cbTypeSpecificParams, sizeof(DICONSTANTFORCE));
    ASSERT_NE(d.lpvTypeSpecificParams, nullptr);
    EXPECT_EQ(static_cast<const DICONSTANTFORCE*>(d.lpvTypeSpecificParams)->lMagnitude, 77);
}

// DirectInput's threads download while the driver thread reads the same
// records: every block read is one that some download wrote whole.
TEST_F(EffectStoreRecords, ReadersNeverSeeAHalfWrittenEffect) {
    // Two sine descriptions with different blocks and envelopes. Their reference records give the
    // only two parameter sets the reader may see.
    EffectDescription a;
    a.gain(10000)
        .block(DIPERIODIC{10000, 10000, 35999, 1000000})
        .envelope(10000, 2000000, 10000, 3000000);
    EffectDescription b;
    b.gain(5000).block(DIPERIODIC{2000, -3000, 9000, 7000}).envelope(100, 5000, 200, 9000);
    const DWORD reference_a = create(EffectId::Sine, a);
    const DWORD reference_b = create(EffectId::Sine, b);
    const auto block_a = parameters(reference_a);
    const auto block_b = parameters(reference_b);
    ASSERT_NE(block_a, block_b);
    // This handle is rewritten with a and b in turn while the reader finds it through slot 1.
    DWORD handle = create(EffectId::Sine, a);
    store.set_slot(handle, 1);

    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> running{0};
    std::atomic<int> reads{0};
    // Any failed lookup, or any parameters that match neither reference, counts as torn.
    BoundedThread reader(
        [&] {
            running.fetch_add(1);
            while (!done.load()) {
                const auto effect = store.find_by_slot(1);
                reads.fetch_add(1);
                if (!effect ||
                    (effect->parameters() != block_a && effect->parameters() != block_b)) {
                    torn.fetch_add(1);
                }
            }
        },
        "the reader");
    // Downloading and removing a fresh constant force over and over keeps the store's record list
    // changing under the reader.
    BoundedThread churn(
        [&] {
            // New records change the list the reader walks.
            EffectDescription other;
            other.block(DICONSTANTFORCE{1});
            running.fetch_add(1);
            while (!done.load()) {
                DWORD fresh = 0;
                store.download(EffectId::Constant, &fresh, other.get(), kAllParameters, nullptr);
                store.remove(fresh);
            }
        },
        "the churning thread");
    // Both threads stop however the test leaves, before they are joined.
    struct StopAtExit {
        std::atomic<bool>& done;
        ~StopAtExit() { done.store(true); }
    } stop{done};
    // Writing starts only after both threads have begun looping.
    ASSERT_TRUE(eventually([&] { return running.load() == 2; })) << "the threads never started";
    // As many reads as writes at the least, however the threads are scheduled.
    const auto give_up = std::chrono::steady_clock::now() + kWaitLimit;
    // At least 200000 writes, and more until the reader has made 200000 reads. The time limit is
    // checked only after the first 200000 writes.
    for (int i = 0; i < 200000 || reads.load() < 200000; ++i) {
        // Odd passes write a and even passes write b, so every download really changes the record.
        EffectDescription& next = (i % 2) ? a : b;
        ASSERT_TRUE(store.download(EffectId::Sine, &handle, next.get(), kAllParameters, nullptr));
        if (i >= 200000 && std::chrono::steady_clock::now() > give_up) {
            FAIL() << "the reader made only " << reads.load() << " reads";
        }
    }
    done.store(true);
    reader.join();
    churn.join();
    // Checked only after both threads are joined, so every read has been counted.
    EXPECT_EQ(torn.load(), 0);
}

} // namespace
} // namespace ffbtest::vxp
