/*
 * Declares the microphone blend adjust feature: per-microphone blend levels and modes read and set
 * on the device, a name lookup for modes, and a handler for the device's blend and mode events.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/gaming_audio/interfaces/IFeature8350MicrophoneBlendAdjust.hpp"

namespace portix {

class Feature8350MicrophoneBlendAdjust : public Feature,
                                         public FeatureCreator<Feature8350MicrophoneBlendAdjust>,
                                         public IFeature8350MicrophoneBlendAdjust {
public:
    Feature8350MicrophoneBlendAdjust(int feature_id, int feature_index,
                                     std::weak_ptr<IDevice> device, int protocol_kind);

    bool getInfo(unsigned int& value) override;
    bool getMicBlendLevel(int mic, int selector, unsigned int& r0, unsigned int& r1, bool& flag,
                          unsigned int& r3) override;
    // Every output is filled from the device's reply, not echoed from the arguments.
    bool setMicBlendLevel(int mic, int selector, int level, unsigned int& r0, unsigned int& r1,
                          bool& flag, unsigned int& r2) override;
    bool getMicBlendStatus(unsigned int& value) override;
    bool getMicBlendPair(int mic, unsigned int& r0, unsigned int& r1) override;
    bool getMicMode(int mic, unsigned int& r0, Mode& mode) override;
    bool setMicMode(int mic, Mode mode, unsigned int& r0, Mode& result) override;
    // Takes a plain int so values outside Mode can be named too.
    std::string modeName(int mode) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
