/*
 * Declares the first firmware-update control form as a feature object made through FeatureCreator.
 * It offers one mode request that takes no arguments, and it overrides the handler for replies
 * that no pending request asked for.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/device_info/interfaces/IFeature00c0DFUControl.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature00c0DFUControl : public Feature,
                              public FeatureCreator<Feature00c0DFUControl>,
                              public IFeature00c0DFUControl {
public:
    Feature00c0DFUControl(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    bool SetDfuControl() override;

    void onUnexpectedResponse(unsigned function, unsigned software_id,
                              const std::vector<Byte>& payload) override;
};

} // namespace portix
