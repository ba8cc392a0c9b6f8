/*
 * Declares the basic special-keys feature object: a Feature base, FeatureCreator on itself and the
 * IFeature1B00SpecialKeys interface, with two queries and one event hook.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature1B00SpecialKeys.hpp"

namespace portix {

class Feature1B00SpecialKeys : public Feature,
                               public FeatureCreator<Feature1B00SpecialKeys>,
                               public IFeature1B00SpecialKeys {
public:
    Feature1B00SpecialKeys(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                           int protocol_kind);

    bool GetCount(int* count) override;
    // Results go through the pointers; the return value only reports success.
    bool GetCtrlIdInfo(int index, int* ctrlId, int* word2, std::uint8_t* byte4) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
