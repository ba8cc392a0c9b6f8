// The command recorder: the text of every line, when lines are written, and
// that they are bounded and safe to record from several threads at once.
#include "tests/common/BoundedThread.hpp"
#include "tests/vxp_driver/EffectDescription.hpp"
#include "tests/vxp_driver/GuardedBytes.hpp"
#include "vxp_driver/recorder/cForceFeedbackDriverRecorder.hpp"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ffbtest::vxp {
namespace {

using Norv::ForceFeedback::cForceFeedbackDriverRecorder;
using Norv::ForceFeedback::IRecorderLog;
using Lines = std::vector<std::string>;

// Keeps every write; answers with the scripted results, then Written.
class FakeRecorderLog : public IRecorderLog {
public:
    // Every call counts as an attempt, but only Written results are kept in written_, so a test
    // can tell writes that were tried from writes that were kept. Scripted results are used first
    // in, first out, and Written is the default once they run out.
    Result write(const Lines& lines) override {
        std::lock_guard lock(writes_mutex_);
        Result result = Result::Written;
        if (!results_.empty()) {
            result = results_.front();
            results_.pop_front();
        }
        attempts_.push_back(lines);
        if (result == Result::Written) {
            written_.push_back(lines);
        }
        return result;
    }
    void script(Result result) {
        std::lock_guard lock(writes_mutex_);
        results_.push_back(result);
    }
    std::vector<Lines> written() const {
        std::lock_guard lock(writes_mutex_);
        return written_;
    }
    std::size_t attempts() const {
        std::lock_guard lock(writes_mutex_);
        return attempts_.size();
    }

private:
    mutable std::mutex writes_mutex_; // guards every member below
    std::deque<Result> results_;
    std::vector<Lines> attempts_;
    std::vector<Lines> written_;
};

// A recorder whose clock runs at 10000 ticks a second, moved by hand.
class Recorder : public ::testing::Test {
protected:
    std::unique_ptr<cForceFeedbackDriverRecorder> make(std::size_t bound = 10000) {
        // Parts holds the tick source reading `ticks`, 10000 ticks per second, the fake log, and
        // the bound on pending lines.
        return std::make_unique<cForceFeedbackDriverRecorder>(cForceFeedbackDriverRecorder::Parts{
            [this] { return ticks.load(); }, 10000, log, bound});
    }
    // The lines of the one write the recorder made.
    Lines only_write() {
        const auto written = log->written();
        // EXPECT is used here rather than ASSERT. An empty Lines is returned instead, so the
        // caller's comparison fails rather than calling front() on an empty vector.
        EXPECT_EQ(written.size(), 1u);
        return written.empty() ? Lines{} : written.front();
    }

    // The clock starts at 5000, not 0, so the zero times in later lines show that times are
    // measured from construction.
    std::atomic<std::int64_t> ticks{5000};
    std::shared_ptr<FakeRecorderLog> log = std::make_shared<FakeRecorderLog>();
};

std::string Nul(std::string text) {
    return text + '\0';
}

TEST_F(Recorder, EveryCallHasItsLine) {
    auto recorder = make();
    // 129 ticks at 10000 per second is 12.9 ms, written as 12. The next 10 ticks make 13.9,
    // written as 13, so times are truncated to whole milliseconds.
    ticks += 129; // 12.9 ms after construction
    recorder->recordSetGain(3, 7500);
    ticks += 10;
    // The 0x800 appears in the line as 2048, and INFINITE below appears as 4294967295, so values
    // are written in unsigned decimal.
    recorder->recordDeviceID(0x800, 2, 1, 7);
    recorder->recordEscape(2, 0);
    recorder->recordSendForceFeedbackCommand(2, 4);
    recorder->recordDestroyEffect(2, 5);
    recorder->recordStartEffect(2, 5, 1, INFINITE);
    recorder->recordStopEffect(2, 5);
    recorder->recordGetEffectStatus(2, 5);
    // stop hands all pending lines to the log in a single write.
    recorder->stop();
    EXPECT_EQ(only_write(),
              (Lines{Nul("SetGain,12,3,7500,"), Nul("DeviceID,13,2048,2,1,7,"),
                     Nul("Escape,13,2,0,"), Nul("SendForceFeedbackCommand,13,2,4,"),
                     Nul("DestroyEffect,13,2,5,"), Nul("StartEffect,13,2,5,1,4294967295,"),
                     Nul("StopEffect,13,2,5,"), Nul("GetEffectStatus,13,2,5,")}));
}

TEST_F(Recorder, DownloadLineOfASineWithoutEnvelopeOrAxes) {
    auto recorder = make();
    EffectDescription sine;
    sine.axes(0).block(DIPERIODIC{8000, -200, 9000, 50000});
    sine.raw().dwFlags = DIEFF_CARTESIAN;
    recorder->recordDownloadEffect(2, EffectId::Sine, 1, sine.get(), DIEP_TYPESPECIFICPARAMS);
    // The clock has not moved since construction, so the time field is 0. The four periodic values
    // end the line.
    recorder->stop();
    EXPECT_EQ(only_write(),
              (Lines{Nul("DownloadEffect,0,2,1,256,16,4294967295,0,10000,4294967295,0,0,0,"
                         "0,0,0,0,3,8000,-200,9000,50000,")}));
}

TEST_F(Recorder, DownloadLineWithAxesDirectionsAndEnvelope) {
    auto recorder = make();
    EffectDescription spring;
    spring.axes(2)
        .direction(-4500)
        .envelope(1, 2, 3, 4)
        .block(DICONDITION{-100, 200, -300, 400, 500, 600});
    // The description is built first and its raw fields are patched afterwards. The second axis's
    // direction of 9000 and the start delay of 77 appear in the expected line.
    spring.get();
    spring.raw().rgdwAxes[1] = DIJOFS_Y;
    spring.raw().rglDirection[1] = 9000;
    spring.raw().dwStartDelay = 77;
    recorder->recordDownloadEffect(1, EffectId::Spring, 4, spring.get(), kAllParameters);
    recorder->stop();
    EXPECT_EQ(
        only_write(),
        (Lines{Nul("DownloadEffect,0,1,4,1023,18,4294967295,0,10000,4294967295,0,77,2,0,-4500,"
                   "4,9000,1,2,3,4,7,-100,200,-300,400,500,600,")}));
}

TEST_F(Recorder, TypeSpecificValuesWithoutTheirFlagAreZeros) {
    struct Case {
        DWORD id;
        const char* tail;
    };
    // Without DIEP_TYPESPECIFICPARAMS, each known kind writes its id followed by one zero per
    // field of its block: one for constant force, two for ramp, four for periodic, six for
    // condition. The unknown id 11 writes only itself.
    const Case cases[] = {{EffectId::Constant, "0,0,"},
                          {EffectId::Ramp, "1,0,0,"},
                          {EffectId::SawtoothDown, "6,0,0,0,0,"},
                          {EffectId::Friction, "10,0,0,0,0,0,0,"},
                          {11, "11,"}};
    for (const Case& c : cases) {
        auto recorder = make();
        EffectDescription description;
        description.axes(0).block(DICONDITION{1, 2, 3, 4, 5, 6});
        recorder->recordDownloadEffect(0, c.id, 1, description.get(), DIEP_DURATION);
        recorder->stop();
        ASSERT_FALSE(log->written().empty()) << c.id;
        const auto line = log->written().back().at(0);
        // In every case, four zeros precede the kind id. In the next test the same position holds
        // an envelope's four values, so these are the zeros written for the missing envelope.
        const std::string tail = Nul(std::string("0,0,0,0,") + c.tail);
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << c.id;
    }
}

// Blocks and envelopes shorter than their kind are written as zeros and
// never read past: the byte after them faults.
TEST_F(Recorder, ShortCallerMemoryIsNotReadPast) {
    auto recorder = make();
    // The block is one LONG long, where DIRAMPFORCE needs two, and the byte after it faults if
    // read.
    GuardedBytes block(sizeof(LONG));
    block.fill(DIRAMPFORCE{-5, 5});
    GuardedBytes envelope(sizeof(DWORD) * 2);
    envelope.fill(DIENVELOPE{sizeof(DWORD) * 2, 1, 1, 1, 1});
    EffectDescription ramp;
    ramp.axes(0).get();
    ramp.raw().lpvTypeSpecificParams = block.data();
    ramp.raw().cbTypeSpecificParams = sizeof(LONG);
    ramp.raw().lpEnvelope = envelope.as<DIENVELOPE>();
    recorder->recordDownloadEffect(0, EffectId::Ramp, 1, &ramp.raw(), kAllParameters);
    recorder->stop();
    // The envelope claims only two DWORDs and the block is shorter than DIRAMPFORCE. Both are
    // written as zeros: four envelope zeros, the ramp id 1, then two zeros instead of -5 and 5.
    const std::string tail = Nul("0,0,0,0,1,0,0,");
    const auto line = only_write().at(0);
    EXPECT_EQ(line.substr(line.size() - tail.size()), tail);
}

// A DirectX 5 description ends before the start delay, which is logged as 0.
// Once in memory that ends with the structure (a read past faults), once with
// poison where the start delay of the newer structure would be.
TEST_F(Recorder, AnOldStructureHasNoStartDelayToRead) {
    auto recorder = make();
    EffectDescription description;
    description.axes(0).block(DICONSTANTFORCE{-3000}).get();
    // With the DX5 size, the recorder must not read dwStartDelay, so both calls below expect a
    // start delay of 0.
    description.raw().dwSize = sizeof(DIEFFECT_DX5);
    const DWORD flags = DIEP_DURATION | DIEP_TYPESPECIFICPARAMS;

    GuardedBytes guarded(sizeof(DIEFFECT_DX5));
    guarded.fill(description.raw());
    recorder->recordDownloadEffect(2, EffectId::Constant, 1, guarded.as<DIEFFECT>(), flags);

    alignas(DIEFFECT) std::array<unsigned char, sizeof(DIEFFECT)> poisoned;
    // The bytes beyond the DX5 part hold the 0xA5 pattern, so reading them would give a nonzero
    // start delay and the two lines would differ.
    poisoned.fill(0xA5);
    std::memcpy(poisoned.data(), &description.raw(), sizeof(DIEFFECT_DX5));
    DIEFFECT* poisoned_effect = reinterpret_cast<DIEFFECT*>(poisoned.data());
    recorder->recordDownloadEffect(2, EffectId::Constant, 1, poisoned_effect, flags);

    recorder->stop();
    const std::string expected = Nul("DownloadEffect,0,2,1,257,18,4294967295,0,10000,4294967295,0,"
                                     "0,0,0,0,0,0,0,-3000,");
    EXPECT_EQ(only_write(), (Lines{expected, expected}));
}

TEST_F(Recorder, ANullDescriptionMakesNoLine) {
    auto recorder = make();
    recorder->recordDownloadEffect(0, 0, 1, nullptr, 0);
    // A null description queues nothing.
    EXPECT_EQ(recorder->pending_lines(), 0u);
}

TEST_F(Recorder, StopWithoutLinesWritesNothing) {
    auto recorder = make();
    recorder->stop();
    recorder.reset();
    // With no lines pending, neither stop nor destruction calls write.
    EXPECT_EQ(log->attempts(), 0u);
}

TEST_F(Recorder, StartWritesPendingLinesAndRestartsTheClock) {
    auto recorder = make();
    ticks += 30;
    recorder->recordStopEffect(1, 1);
    // start writes the pending line and resets the time base. The first line shows 3 for 30 ticks,
    // and the second shows 2 for the 20 ticks since start, not 5.
    recorder->start();
    ticks += 20;
    recorder->recordStopEffect(1, 2);
    recorder.reset(); // destruction stops
    const auto written = log->written();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[0], (Lines{Nul("StopEffect,3,1,1,")}));
    EXPECT_EQ(written[1], (Lines{Nul("StopEffect,2,1,2,")}));
}

TEST_F(Recorder, WithoutAFolderLinesStayForTheNextStop) {
    auto recorder = make();
    recorder->recordSetGain(1, 1);
    log->script(IRecorderLog::Result::NoFolder);
    recorder->stop();
    EXPECT_EQ(recorder->pending_lines(), 1u);
    // The scripted NoFolder applied only to the first stop. This stop gets the default Written,
    // and the kept line goes out.
    recorder->stop();
    EXPECT_EQ(recorder->pending_lines(), 0u);
    EXPECT_EQ(log->written().size(), 1u);
}

TEST_F(Recorder, AFailedWriteLosesTheLines) {
    auto recorder = make();
    recorder->recordSetGain(1, 1);
    log->script(IRecorderLog::Result::Failed);
    recorder->stop();
    // A Failed write drops the lines instead of keeping them for a retry.
    EXPECT_EQ(recorder->pending_lines(), 0u);
}

// A game that runs for hours must not grow the list without end.
TEST_F(Recorder, PendingLinesAreWrittenOutWhenTheBoundIsReached) {
    auto recorder = make(3);
    // With a bound of 3, the third and sixth records each trigger a write of three lines, so
    // pending stays below 3. The seventh line, value 6, is left for stop to write as the third
    // write.
    for (DWORD i = 0; i < 7; ++i) {
        recorder->recordSetGain(1, i);
        EXPECT_LT(recorder->pending_lines(), 3u);
    }
    EXPECT_EQ(log->written().size(), 2u);
    recorder->stop();
    const auto written = log->written();
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written[0],
              (Lines{Nul("SetGain,0,1,0,"), Nul("SetGain,0,1,1,"), Nul("SetGain,0,1,2,")}));
    EXPECT_EQ(written[2], (Lines{Nul("SetGain,0,1,6,")}));
}

TEST_F(Recorder, ABoundThatCannotBeWrittenStillHolds) {
    auto recorder = make(2);
    log->script(IRecorderLog::Result::NoFolder);
    for (DWORD i = 0; i < 5; ++i) {
        recorder->recordSetGain(1, i);
    }
    // Five records with a bound of 2 still leave fewer than two lines pending, even though the
    // first write found no folder.
    EXPECT_LT(recorder->pending_lines(), 2u);
}

TEST_F(Recorder, LinesFromSeveralThreadsAreAllKept) {
    constexpr int kThreads = 4;
    constexpr int kLines = 5000;
    // The bound is far above 20000 lines, so nothing is written until stop, and all lines arrive
    // in one write.
    auto recorder = make(1000000);
    std::deque<BoundedThread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(
            [&recorder, t] {
                for (int i = 0; i < kLines; ++i) {
                    recorder->recordStartEffect(t, i, 0, 1);
                }
            },
            "a recording thread");
    }
    for (auto& thread : threads) {
        thread.join();
    }
    recorder->stop();
    const Lines lines = only_write();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    for (const auto& line : lines) {
        // The clock never moves, so every line has time 0. Each line is checked for its prefix and
        // its trailing NUL, not for its order across threads.
        ASSERT_EQ(line.rfind("StartEffect,0,", 0), 0u) << line;
        ASSERT_EQ(line.back(), '\0');
    }
}

} // namespace
} // namespace ffbtest::vxp
