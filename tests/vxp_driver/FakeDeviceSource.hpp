// The library's device list and events as the driver thread sees them: the
// devices known at start, and arrivals or removals the test announces on the
// executor the thread subscribed with, as the library does.
#pragma once

#include "core/job.hpp"
#include "vxp_driver/thread/IDeviceSource.hpp"

#include <memory>
#include <mutex>
#include <vector>

namespace ffbtest::vxp {

class FakeDeviceSource : public Norv::ForceFeedback::IDeviceSource {
public:
    struct State {
        std::mutex state_mutex; // guards every field below
        std::vector<std::shared_ptr<portix::IDevice>> known;
        Norv::ForceFeedback::IDeviceEvents* events = nullptr;
        portix::executor executor;
        int connects = 0;
    };

    explicit FakeDeviceSource(std::shared_ptr<State> state) : state_(std::move(state)) {}
    ~FakeDeviceSource() override {
        std::lock_guard lock(state_->state_mutex);
        state_->events = nullptr;
    }

    std::vector<std::shared_ptr<portix::IDevice>>
    connect(Norv::ForceFeedback::IDeviceEvents& events, const portix::executor& executor) override {
        std::lock_guard lock(state_->state_mutex);
        ++state_->connects;
        state_->events = &events;
        state_->executor = executor;
        return state_->known;
    }

    // Posts the event as a job, the way the library's producer does.
    static void announce(const std::shared_ptr<State>& state,
                         std::shared_ptr<portix::IDevice> device, bool arrival) {
        portix::executor target;
        {
            std::lock_guard lock(state->state_mutex);
            target = state->executor;
        }
        target.post(portix::job(
            [state, device, arrival] {
                std::lock_guard lock(state->state_mutex);
                if (state->events == nullptr) {
                    return;
                }
                if (arrival) {
                    state->events->onDeviceArrival(device);
                } else {
                    state->events->onDeviceRemoval(device);
                }
            },
            std::make_shared<portix::job::invoker>(), "test device event"));
    }

private:
    std::shared_ptr<State> state_;
};

} // namespace ffbtest::vxp
