/*
 * Declares the force-feedback feature of a wheel: a Feature made through the FeatureCreator base
 * that implements the IFeature8123ForceFeedback calls. Each force kind (constant, periodic,
 * condition and ramp) has two calls. The blocking one takes its slot through an int pointer and
 * returns bool; the asynchronous one takes the slot by value and returns a future<int>. Slots are
 * then driven by number through setForceState and destroyForce, and the device reports expired
 * slots through onFeatureReport.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/wheel/interfaces/IFeature8123ForceFeedback.hpp"

namespace portix {

class Feature8123ForceFeedback : public Feature,
                                 public FeatureCreator<Feature8123ForceFeedback>,
                                 public IFeature8123ForceFeedback {
public:
    // The device is held as a weak_ptr, so the feature never keeps the device alive; a feature can
    // outlive its device.
    Feature8123ForceFeedback(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                             int protocol_kind);

    // Results come back through the pointers and the bool reports whether the call succeeded; the
    // same pattern holds for getAperture and getGains.
    bool getInfo(int* first, int* second) override;
    bool resetAllForces() override;
    // The slot pointer lets one argument both pass a slot in and carry one back, unlike the async
    // form, which takes the slot by value and delivers its int through the future.
    bool downloadConstantForce(int* slot, int type, int options, bool play, int duration,
                               int startDelay, float magnitude, float attackLevel, int attackTime,
                               float fadeLevel, int fadeTime) override;
    bool downloadPeriodicForce(int* slot, int type, int options, bool play, int duration,
                               int startDelay, float magnitude, float offset, int period,
                               float phase, float attackLevel, int attackTime, float fadeLevel,
                               int fadeTime, float auxiliaryLevel) override;
    bool downloadConditionForce(int* slot, int type, int options, bool play, int duration,
                                int startDelay, float negativeSaturation, float negativeCoefficient,
                                float deadBand, float offset, float positiveCoefficient,
                                float positiveSaturation) override;
    bool downloadRampForce(int* slot, int type, int options, bool play, int duration,
                           int startDelay, float startLevel, float endLevel, float attackLevel,
                           int attackTime, float fadeLevel, int fadeTime) override;
    // Works on a slot number obtained from a download; state is passed through as an int.
    bool setForceState(int slot, int state) override;
    bool destroyForce(int slot) override;
    bool getAperture(int* aperture) override;
    bool setAperture(int aperture) override;
    bool getGains(float* first, float* second) override;
    bool setGains(float first, float second) override;
    future<int> downloadConstantForceAsync(int slot, int type, int options, bool play, int duration,
                                           int startDelay, float magnitude, float attackLevel,
                                           int attackTime, float fadeLevel, int fadeTime) override;
    future<int> downloadPeriodicForceAsync(int slot, int type, int options, bool play, int duration,
                                           int startDelay, float magnitude, float offset,
                                           int period, float phase, float attackLevel,
                                           int attackTime, float fadeLevel, int fadeTime,
                                           float auxiliaryLevel) override;
    future<int> downloadConditionForceAsync(int slot, int type, int options, bool play,
                                            int duration, int startDelay, float negativeSaturation,
                                            float negativeCoefficient, float deadBand, float offset,
                                            float positiveCoefficient,
                                            float positiveSaturation) override;
    future<int> downloadRampForceAsync(int slot, int type, int options, bool play, int duration,
                                       int startDelay, float startLevel, float endLevel,
                                       float attackLevel, int attackTime, float fadeLevel,
                                       int fadeTime) override;
    // Unlike the download futures, this one carries no value and only signals completion.
    future<void> setForceStateAsync(int slot, int state) override;

    // Every event of the feature lists expired slots: [N, slot 1, ... slot N].
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;

private:
    // Takes an already encoded record by value, so a caller can move the bytes in; the slot comes
    // back through the pointer and the bool reports the outcome.
    bool download(int* slot, std::vector<Byte> record);
    // Asynchronous counterpart of download: takes the record alone and yields the slot as an int
    // through the future.
    future<int> download_async(std::vector<Byte> record);
};

} // namespace portix
