/*
 * Declares the 3D-sensor feature object. It combines the Feature base, FeatureCreator instantiated
 * on itself and the IFeature1A013DSensor interface, and receives device events through the
 * onFeatureReport override.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature1A013DSensor.hpp"

namespace portix {

class Feature1A013DSensor : public Feature,
                            public FeatureCreator<Feature1A013DSensor>,
                            public IFeature1A013DSensor {
public:
    Feature1A013DSensor(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                        int protocol_kind);

    // Takes unsigned words, while getConfiguration hands them back as short.
    bool setConfiguration(Byte selector, Byte byte0, unsigned short bytes1to2, Byte byte3,
                          Byte byte4, unsigned short bytes5to6, unsigned short bytes7to8,
                          unsigned short bytes9to10) override;
    bool getConfiguration(Byte* byte0, short* bytes1to2, Byte* byte3, Byte* byte4, short* bytes5to6,
                          short* bytes7to8, short* bytes9to10) override;
    bool getStatus(Byte* status) override;
    bool setControl(Byte value) override;
    bool getControl(Byte* value) override;

    // An event_index of 0, 1 or 2 selects which report is raised.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;

private:
    // Private helper behind getStatus and getControl.
    bool get_byte(int function, Byte* value);
};

} // namespace portix
