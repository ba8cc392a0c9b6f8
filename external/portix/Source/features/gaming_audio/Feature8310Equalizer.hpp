#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/framework/FeatureKit.hpp"
#include "features/gaming_audio/interfaces/IFeature8310Equalizer.hpp"

namespace portix {

class Feature8310Equalizer : public Feature,
                             public FeatureCreator<Feature8310Equalizer>,
                             public IFeature8310Equalizer {
public:
    Feature8310Equalizer(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                         int protocol_kind);

    bool getEqualizerInfo(EqualizerInfo& info) override;
    bool getBandWords(int startBand, std::vector<int>& words) override;
    bool getBandBytes(std::vector<int>& values) override;
    bool setBandBytes(const Byte& first, const std::vector<int>& values) override;
    bool getEqualizerFlag(unsigned int& value) override;
    bool setEqualizerFlag(const unsigned int& value) override;

    // Asked of the device's root feature on first use instead of being taken
    // from discovery.
    int version() override;

private:
    // Callers that ask at once may each look it up; all store the same value.
    std::atomic<int> cached_version_{kit::kUnknownVersion};
};

} // namespace portix
