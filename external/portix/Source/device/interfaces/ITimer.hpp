#pragma once

#include "core/Producer.hpp"

namespace portix {

// A one-shot timer: armed with a duration, it publishes one TimerEvent with
// its id when the duration passed without being stopped or re-armed.
class IITimer {
public:
    virtual ~IITimer() = default;
    // Arms the timer unless a countdown is already waiting.
    virtual void start_if_idle(int milliseconds) = 0;
    // Arms the timer afresh, cancelling a running countdown without an event.
    virtual bool start(int milliseconds) = 0;
    virtual bool stop() = 0;

    class TimerEvent {
    public:
        virtual void onTimerEvent(int /*id*/) {}
        virtual ~TimerEvent() = default;
    };
};

class ITimer : public IITimer, public Producer<IITimer::TimerEvent> {
public:
    ~ITimer() override = default;
};

} // namespace portix
