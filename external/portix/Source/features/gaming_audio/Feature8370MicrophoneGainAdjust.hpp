/*
 * Declares the microphone gain-adjust feature. It is built on Feature, which is constructed from
 * the id, index, device and protocol kind, on FeatureCreator instantiated for this class, and on
 * the interface that fixes the public calls and Report callbacks.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/gaming_audio/interfaces/IFeature8370MicrophoneGainAdjust.hpp"

namespace portix {

class Feature8370MicrophoneGainAdjust : public Feature,
                                        public FeatureCreator<Feature8370MicrophoneGainAdjust>,
                                        public IFeature8370MicrophoneGainAdjust {
public:
    // Holds the device only as a weak_ptr, which the constructor moves into Feature.
    Feature8370MicrophoneGainAdjust(int feature_id, int feature_index,
                                    std::weak_ptr<IDevice> device, int protocol_kind);

    bool getInfo(unsigned int& value) override;
    bool getMicInfo(int mic, unsigned int& r0, unsigned int& r1, unsigned int& r2) override;
    bool getMicFeature(int mic, int index, unsigned int& r0, unsigned int& r1, unsigned int& r2,
                       unsigned int& r3) override;
    // type and info are filled from one reply, and info is decoded only for types 0 to 7.
    bool getMicFeatureInfo(int mic, int index, unsigned int& r0, unsigned int& r1,
                           unsigned int& type, FeatureInfo& info) override;
    bool setMicFeature(int mic, int type, int value, unsigned int& r0, unsigned int& r1,
                       unsigned int& r2) override;
    // type is a Byte here, unlike setMicFeature's int, and must be 7 or lower.
    bool setMicFeatureInfo(int mic, Byte type, const FeatureInfo& info) override;

    // Dispatches level, mute and feature-info events by event_index.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
