/*
 * Declares the RPM LED pattern feature, which derives from Feature, from FeatureCreator
 * parameterised on itself, and from IFeature807BRpmLedPattern. Each of its five calls returns
 * false on failure and, where it reads, fills caller-supplied outputs.
 */
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/wheel/interfaces/IFeature807BRpmLedPattern.hpp"

namespace portix {

class Feature807BRpmLedPattern : public Feature,
                                 public FeatureCreator<Feature807BRpmLedPattern>,
                                 public IFeature807BRpmLedPattern {
public:
    Feature807BRpmLedPattern(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                             int protocol_kind);

    bool GetInfo(RpmLedPatternInfo* info) override;
    bool GetPattern(std::uint8_t index, std::uint8_t* option, std::vector<int>* values) override;
    bool SetPattern(std::uint8_t index, std::uint8_t option,
                    const std::vector<int>& values) override;
    bool GetPatternName(std::uint8_t index, std::string* name) override;
    bool SetPatternName(std::uint8_t index, const std::string& name) override;
};

} // namespace portix
