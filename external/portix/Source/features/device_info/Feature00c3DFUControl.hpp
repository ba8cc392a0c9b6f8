/*
 * Declares the fullest firmware-update control form. It adds an automatic mode request and a
 * feature-report handler to the Feature base, and it publishes through Producer<Events>.
 * SetDfuControlAuto relies on GetDfuControl and SetDfuControl of the same object.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/device_info/interfaces/IFeature00c3DFUControl.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature00c3DFUControl : public Feature,
                              public FeatureCreator<Feature00c3DFUControl>,
                              public IFeature00c3DFUControl {
public:
    Feature00c3DFUControl(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    bool GetDfuControl(bool* enabled, std::uint8_t* state1, std::uint8_t* state2,
                       std::uint8_t* state3, std::vector<Byte>* state) override;
    bool SetDfuControl(std::uint8_t p0, std::uint8_t p1, bool waitForReply) override;
    bool SetDfuControlAuto(std::uint8_t p0, std::uint8_t p1) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
