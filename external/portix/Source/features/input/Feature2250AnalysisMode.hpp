/*
 * Declares the analysis-mode class, combining the shared Feature base, FeatureCreator for itself
 * and the IFeature2250AnalysisMode interface; each public method overrides an interface member.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature2250AnalysisMode.hpp"

namespace portix {

class Feature2250AnalysisMode : public Feature,
                                public FeatureCreator<Feature2250AnalysisMode>,
                                public IFeature2250AnalysisMode {
public:
    Feature2250AnalysisMode(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                            int protocol_kind);

    // flag is an optional output written through kit::output; enabled is written on every
    // successful request.
    bool GetMode(bool& enabled, bool* flag) override;
    bool SetMode(unsigned char mode) override;
    bool FetchData(unsigned int& first, unsigned int& second, unsigned int& third,
                   unsigned int& fourth) override;

    void onUnexpectedResponse(unsigned function, unsigned software_id,
                              const std::vector<Byte>& payload) override;
};

} // namespace portix
