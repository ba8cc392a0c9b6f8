#pragma once

#include <vector>

#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

// Force feedback (0x8123): the wheel's own table of force effects. The host
// downloads effects into numbered slots, starts, stops and destroys them,
// resets the table, sets the overall gains and the rotation range, and is told
// when effects have run out. Every operation is one synchronous request: false
// with the thread's last error set when the request failed or its answer was
// too short (CommandResponseTooShort).
//
// Slot 0 names no slot: a download into slot 0 stores a new effect and the
// wheel answers the slot it chose. Float arguments are normalised (-1..1 or
// 0..1); integer ones (times in milliseconds, period, aperture) travel as their
// low 16 bits.
class IIFeature8123ForceFeedback {
public:
    class ForceNotification {
    public:
        virtual ~ForceNotification() = default;
        // The slots whose effects have run out; may be empty.
        virtual void onExpiredForces(const std::vector<unsigned>& /*slots*/) {}
    };

    virtual ~IIFeature8123ForceFeedback() = default;

    // Two bytes whose meaning is the wheel's; null pointers are skipped.
    virtual bool getInfo(int* first, int* second) = 0;
    // Drops every stored effect: the caller's slot numbers are void afterwards.
    virtual bool resetAllForces() = 0;

    // The downloads: `slot` is in and out (the slot to replace, or 0; on
    // success the slot the wheel used). A null slot fails without a request and
    // without touching the last error. `type` has 4 bits, `options` 3; `play`
    // starts the effect as soon as it is stored. A duration of 0 is unlimited.
    virtual bool downloadConstantForce(int* slot, int type, int options, bool play, int duration,
                                       int startDelay, float magnitude, float attackLevel,
                                       int attackTime, float fadeLevel, int fadeTime) = 0;
    virtual bool downloadPeriodicForce(int* slot, int type, int options, bool play, int duration,
                                       int startDelay, float magnitude, float offset, int period,
                                       float phase, float attackLevel, int attackTime,
                                       float fadeLevel, int fadeTime, float auxiliaryLevel) = 0;
    virtual bool downloadConditionForce(int* slot, int type, int options, bool play, int duration,
                                        int startDelay, float negativeSaturation,
                                        float negativeCoefficient, float deadBand, float offset,
                                        float positiveCoefficient, float positiveSaturation) = 0;
    virtual bool downloadRampForce(int* slot, int type, int options, bool play, int duration,
                                   int startDelay, float startLevel, float endLevel,
                                   float attackLevel, int attackTime, float fadeLevel,
                                   int fadeTime) = 0;

    // State 1 stopped, 2 playing, 3 paused.
    virtual bool setForceState(int slot, int state) = 0;
    virtual bool destroyForce(int slot) = 0;

    // The rotation range as the wheel reports it.
    virtual bool getAperture(int* aperture) = 0;
    virtual bool setAperture(int aperture) = 0;

    // Gains in 0..1; null pointers are skipped.
    virtual bool getGains(float* first, float* second) = 0;
    virtual bool setGains(float first, float second) = 0;

    // The same requests for callers that need not wait for the wheel's answer
    // before their next one: queued in call order with the device's other
    // requests. The future gives the slot the wheel used (downloads) or the
    // answer's arrival, and fails with the request's failure or
    // PortixExceptionCommandResponseTooShort.
    virtual future<int> downloadConstantForceAsync(int slot, int type, int options, bool play,
                                                   int duration, int startDelay, float magnitude,
                                                   float attackLevel, int attackTime,
                                                   float fadeLevel, int fadeTime) = 0;
    virtual future<int> downloadPeriodicForceAsync(int slot, int type, int options, bool play,
                                                   int duration, int startDelay, float magnitude,
                                                   float offset, int period, float phase,
                                                   float attackLevel, int attackTime,
                                                   float fadeLevel, int fadeTime,
                                                   float auxiliaryLevel) = 0;
    virtual future<int> downloadConditionForceAsync(int slot, int type, int options, bool play,
                                                    int duration, int startDelay,
                                                    float negativeSaturation,
                                                    float negativeCoefficient, float deadBand,
                                                    float offset, float positiveCoefficient,
                                                    float positiveSaturation) = 0;
    virtual future<int> downloadRampForceAsync(int slot, int type, int options, bool play,
                                               int duration, int startDelay, float startLevel,
                                               float endLevel, float attackLevel, int attackTime,
                                               float fadeLevel, int fadeTime) = 0;
    virtual future<void> setForceStateAsync(int slot, int state) = 0;
};

class IFeature8123ForceFeedback : public IIFeature8123ForceFeedback,
                                  public Producer<IIFeature8123ForceFeedback::ForceNotification> {
public:
    ~IFeature8123ForceFeedback() override = default;
};

} // namespace portix
