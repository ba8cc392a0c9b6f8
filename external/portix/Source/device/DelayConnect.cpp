/*
 * Holds back a connect until the transport has been quiet. A connect, or a set-up that finds the
 * transport connected, while enabled arms a one-second wait on a DelayQueue. Reports during the
 * wait push the deadline to a second after the last report. When a wait ends with no new report
 * and its arming is still current, onConnect goes to the owner on the owner executor. The state
 * sits in a shared State that continuations reach only through a weak pointer.
 */
#include "device/DelayConnect.hpp"

#include <utility>

namespace portix {

DelayConnect::DelayConnect(IIHardwareDevice::Connect* owner, std::shared_ptr<TimerClock> clock)
    : state_(std::make_shared<State>()) {
    state_->owner = owner;
    // A null clock falls back to the steady clock.
    state_->clock = clock ? std::move(clock) : TimerClock::steady();
}

DelayConnect::~DelayConnect() {
    // The queue is moved out under the lock so that it is destroyed, and its worker joined,
    // without holding report_mutex.
    std::unique_ptr<DelayQueue> queue;
    {
        std::lock_guard lock(state_->report_mutex);
        queue = std::move(state_->queue);
    }
    // Stopping the queue fails the waiting job: nothing is delivered.
    state_->pending.store(false);
    queue.reset();
}

void DelayConnect::set_executor(executor owner_executor) {
    state_->owner_executor = std::move(owner_executor);
}

bool DelayConnect::on_connect() {
    // delivering is set only around the owner's onConnect in arm's continuation, so returning
    // false lets that re-entrant connect through at once.
    if (state_->delivering.load()) {
        return false; // the delayed connect itself must go through
    }
    state_->connect_seen.store(true);
    if (!state_->enabled.load()) {
        return false;
    }
    // A connect already pending keeps its deadline; it is not armed a second time.
    if (state_->pending.load()) {
        return true;
    }
    arm(state_, state_->clock->now_ns());
    return true;
}

bool DelayConnect::on_init_device() {
    if (!state_->enabled.load()) {
        return false;
    }
    if (state_->pending.load()) {
        return true;
    }
    // A connect seen earlier and no longer pending was either let through or delivered, so the
    // set-up connects now.
    if (state_->connect_seen.load()) {
        return false;
    }
    // While the delayed connect is being delivered, the set-up reports itself held back so it does
    // not connect on its own as well.
    if (state_->delivering.load()) {
        return true;
    }
    state_->connect_seen.store(true);
    arm(state_, state_->clock->now_ns());
    return true;
}

bool DelayConnect::on_disconnect() {
    state_->connect_seen.store(false);
    // exchange both reports and clears pending, so a continuation still waiting afterwards
    // delivers nothing.
    return state_->pending.exchange(false);
}

void DelayConnect::on_report() {
    // Reports that arrive while no delayed connect is pending are not recorded.
    if (state_->pending.load()) {
        std::lock_guard lock(state_->report_mutex);
        state_->last_report_ns = state_->clock->now_ns();
        state_->report_arrived = true;
    }
}

void DelayConnect::arm(const std::shared_ptr<State>& state, std::int64_t start_ns) {
    future<void> waited;
    {
        std::lock_guard lock(state->report_mutex);
        if (!state->queue) {
            // The queue is made lazily at the first arming and reused by later ones.
            state->queue = std::make_unique<DelayQueue>("delay connect", state->clock);
        }
        // A start of 5.0 s gives a deadline of 6.0 s, counted in nanoseconds of the same clock.
        waited = state->queue->wait_until(start_ns + kQuietNs);
    }
    // Each arming gets a new generation, so a continuation from an earlier arming sees a mismatch
    // and does not deliver.
    const std::uint32_t generation = state->generation.fetch_add(1) + 1;
    state->pending.store(true);
    std::weak_ptr<State> weak = state;
    waited.via(state->owner_executor);
    waited
        .then(
            [weak, generation](future<void> outcome) {
                outcome.get(); // a stopped queue ends here: nothing is delivered
                auto state = weak.lock();
                if (!state) {
                    return;
                }
                bool report_arrived = false;
                std::int64_t last_report_ns = 0;
                {
                    std::lock_guard lock(state->report_mutex);
                    report_arrived = std::exchange(state->report_arrived, false);
                    last_report_ns = state->last_report_ns;
                }
                if (report_arrived) {
                    // Quiet is counted from the last report.
                    arm(state, last_report_ns);
                    return;
                }
                // Delivers only when on_disconnect has not cancelled the connect and no later
                // arming has replaced this one.
                if (state->pending.load() && state->generation.load() == generation) {
                    state->pending.store(false);
                    // delivering brackets the call so that on_connect lets this connect through.
                    state->delivering.store(true);
                    state->owner->onConnect(nullptr);
                    state->delivering.store(false);
                }
            },
            "")
        .ignore();
}

} // namespace portix
