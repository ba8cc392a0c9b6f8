// A driver thread over a fake wheel registry and a fake device source. One
// wheel answers under kSerial; a second one, with a log of its own, serves as
// a barrier: when its display query has been answered, everything queued
// before it has been handled.
#pragma once

#include "tests/vxp_driver/FakeDeviceSource.hpp"
#include "tests/vxp_driver/FakeWheelRegistry.hpp"
#include "vxp_driver/thread/cPortixForceFeedbackThread.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

namespace ffbtest::vxp {

class DriverThreadFixture : public ::testing::Test {
protected:
    using Thread = Norv::ForceFeedback::cPortixForceFeedbackThread;
    static constexpr std::uint32_t kSerial = 10000;
    static constexpr std::uint32_t kBarrierSerial = 19999;
    static constexpr std::uint32_t kUnknownSerial = 12345;
    // Long enough that a request only ends by its answer.
    static constexpr std::chrono::milliseconds kAnswerTimeout{60000};

    // Makes the thread object; `start` starts it.
    void make(std::chrono::milliseconds timeout = kAnswerTimeout,
              Thread::ThreadCreator creator = {}) {
        auto registry = std::make_unique<FakeWheelRegistry>(log);
        registry_ = registry.get();
        wheel = registry->add_wheel(kSerial);
        registry->add_wheel(kBarrierSerial, std::make_shared<CallLog>())->display = true;
        thread = std::make_shared<Thread>(Thread::Parts{std::move(registry),
                                                        std::make_unique<FakeDeviceSource>(source),
                                                        std::move(creator), timeout});
    }
    void make_and_start() {
        make();
        ASSERT_TRUE(thread->start());
    }

    // Waits until every message queued so far has been handled.
    void drain() { ASSERT_TRUE(thread->requestDisplayIsSupported(kBarrierSerial)); }

    void TearDown() override {
        if (wheel) {
            wheel->gate->release();
            wheel->release_answer();
        }
        thread.reset();
    }

    FakeWheelRegistry& registry() { return *registry_; }

    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    std::shared_ptr<FakeDeviceSource::State> source = std::make_shared<FakeDeviceSource::State>();
    std::shared_ptr<FakeWheel> wheel;
    std::shared_ptr<Thread> thread;

private:
    FakeWheelRegistry* registry_ = nullptr;
};

} // namespace ffbtest::vxp
