/*
 * Declares the keep-alive feature object, created through FeatureCreator and used through
 * IFeature0008SwitchAndKeepAlive. It both sends requests and receives the device's event reports.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/device_info/interfaces/IFeature0008SwitchAndKeepAlive.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0008SwitchAndKeepAlive : public Feature,
                                      public FeatureCreator<Feature0008SwitchAndKeepAlive>,
                                      public IFeature0008SwitchAndKeepAlive {
public:
    Feature0008SwitchAndKeepAlive(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                  int protocol_kind);

    // Fills both values only after the request succeeds.
    bool GetKeepAliveInfo(std::uint16_t* first, std::uint16_t* second) override;
    bool SetKeepAlive(std::uint16_t value, std::uint16_t* result) override;
    bool KeepAlive() override;

    // Receives each of this feature's event reports; only event 0 is acted on.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
