/*
 * Declares the sidetone feature, which plugs into the device framework through Feature,
 * FeatureCreator and the sidetone interface.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/gaming_audio/interfaces/IFeature8300Sidetone.hpp"

namespace portix {

class Feature8300Sidetone : public Feature,
                            public FeatureCreator<Feature8300Sidetone>,
                            public IFeature8300Sidetone {
public:
    Feature8300Sidetone(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                        int protocol_kind);

    bool getSidetone(unsigned int& value) override;
    bool setSidetone(const Byte& value) override;
    bool getSidetoneState(unsigned int& value) override;
    bool setSidetoneState(const Byte& first, const Byte& second) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;

private:
    // Shared by getSidetone and getSidetoneState, and it writes value only when the request
    // succeeds.
    bool get_byte(int function, unsigned int& value);
};

} // namespace portix
