/*
 * Declares the sensor test feature, which combines Feature, FeatureCreator and its interface, with
 * call as a private helper for the functions that only send parameters.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/gaming_audio/interfaces/IFeature9001TestPMW3816.hpp"

namespace portix {

class Feature9001TestPMW3816 : public Feature,
                               public FeatureCreator<Feature9001TestPMW3816>,
                               public IFeature9001TestPMW3816 {
public:
    // The device is held weakly and moved into Feature.
    Feature9001TestPMW3816(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                           int protocol_kind);

    bool readValue(Byte index, Byte* value) override;
    bool writeValue(Byte index, Byte value) override;
    bool sendFunction2() override;
    bool sendFunction3() override;
    bool sendWord(unsigned short word) override;
    bool sendFunction5() override;
    bool sendFunction6() override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;

private:
    // params defaults to empty, which the four parameterless functions rely on.
    bool call(int function, std::vector<Byte> params = {});
};

} // namespace portix
