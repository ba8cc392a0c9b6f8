/*
 * Declares the microphone headphone adjust feature: per-jack info and levels read and set on the
 * device, and a handler that forwards level change events.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/gaming_audio/interfaces/IFeature8360MicrophoneHeadphoneAdjust.hpp"

namespace portix {

class Feature8360MicrophoneHeadphoneAdjust
    : public Feature,
      public FeatureCreator<Feature8360MicrophoneHeadphoneAdjust>,
      public IFeature8360MicrophoneHeadphoneAdjust {
public:
    Feature8360MicrophoneHeadphoneAdjust(int feature_id, int feature_index,
                                         std::weak_ptr<IDevice> device, int protocol_kind);

    bool getInfo(unsigned int& value) override;
    bool getJackInfo(int jack, unsigned int& r0, unsigned int& r1) override;
    bool getJackLevel(int jack, int selector, unsigned int& r0, unsigned int& r1, unsigned int& r2,
                      unsigned int& r3) override;
    // r0 to r2 receive the device's reply to the set, not copies of the arguments.
    bool setJackLevel(int jack, int selector, int level, unsigned int& r0, unsigned int& r1,
                      unsigned int& r2) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
