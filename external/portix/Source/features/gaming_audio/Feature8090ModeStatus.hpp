/*
 * Declares Feature8090ModeStatus over the Feature base, its FeatureCreator mixin and
 * IFeature8090ModeStatus. Every status exchange uses a fixed-size array: two bytes read and four
 * bytes written.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/gaming_audio/interfaces/IFeature8090ModeStatus.hpp"

namespace portix {

class Feature8090ModeStatus : public Feature,
                              public FeatureCreator<Feature8090ModeStatus>,
                              public IFeature8090ModeStatus {
public:
    Feature8090ModeStatus(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    bool GetModeStatus(std::array<Byte, 2>& status) override;
    bool SetModeStatus(const std::array<Byte, 4>& request) override;
    bool GetModeStatusInfo(std::array<Byte, 2>& info) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;

private:
    // Sends function with no parameters and fills out from a reply of at least two bytes; shared
    // by the two public getters.
    bool get_pair(int function, std::array<Byte, 2>& out);
};

} // namespace portix
