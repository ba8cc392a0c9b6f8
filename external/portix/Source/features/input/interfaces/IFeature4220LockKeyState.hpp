#pragma once

#include "core/Producer.hpp"

namespace portix {

// Lock-key state (0x4220): one state byte, read or reported on change.
class IIFeature4220LockKeyState {
public:
    class Report {
    public:
        virtual void onLockKeyChange(short /*state*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature4220LockKeyState() = default;
    // `state` (may be null) is the byte as an unsigned value, 0 to 255.
    virtual bool GetLockKeyState(short* state) = 0;
};

class IFeature4220LockKeyState : public IIFeature4220LockKeyState,
                                 public Producer<IIFeature4220LockKeyState::Report> {
public:
    ~IFeature4220LockKeyState() override = default;
};

} // namespace portix
