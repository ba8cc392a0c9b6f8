/*
 * Declares the microphone polar pattern feature, which besides its device queries offers
 * conversions between PolarPattern values, their names and raw bytes.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/gaming_audio/interfaces/IFeature8330MicrophonePolarPattern.hpp"

namespace portix {

class Feature8330MicrophonePolarPattern : public Feature,
                                          public FeatureCreator<Feature8330MicrophonePolarPattern>,
                                          public IFeature8330MicrophonePolarPattern {
public:
    Feature8330MicrophonePolarPattern(int feature_id, int feature_index,
                                      std::weak_ptr<IDevice> device, int protocol_kind);

    bool getSupportedPolarPatterns(std::vector<PolarPattern>& patterns) override;
    bool getPolarPattern(PolarPattern& pattern) override;
    // pattern is the requested value as an int, and result receives the pattern the device reports
    // back.
    bool setPolarPattern(int pattern, PolarPattern& result) override;
    std::string polarPatternName(PolarPattern pattern) override;
    unsigned int polarPatternValue(PolarPattern pattern) override;
    PolarPattern toPolarPattern(Byte value) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
