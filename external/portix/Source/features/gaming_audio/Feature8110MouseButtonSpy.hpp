/*
 * Declares Feature8110MouseButtonSpy over the Feature base, its FeatureCreator mixin and
 * IFeature8110MouseButtonSpy. It has a count read through a pointer, start and stop requests, and
 * remapping tables passed as byte vectors.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/gaming_audio/interfaces/IFeature8110MouseButtonSpy.hpp"

namespace portix {

class Feature8110MouseButtonSpy : public Feature,
                                  public FeatureCreator<Feature8110MouseButtonSpy>,
                                  public IFeature8110MouseButtonSpy {
public:
    Feature8110MouseButtonSpy(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                              int protocol_kind);

    // A null count pointer fails without sending a request.
    bool GetButtonCount(int* count) override;
    bool StartSpy() override;
    bool StopSpy() override;
    bool GetRemapping(std::vector<Byte>& map) override;
    // map may be shorter than sixteen entries; longer maps are cut to sixteen.
    bool SetRemapping(const std::vector<Byte>& map) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
