/*
 * Declares the 1B03 special-keys feature object. It adds reporting get and set, and an
 * unexpected-response hook, to the queries and key events of the basic form.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature1B03SpecialKeys.hpp"

namespace portix {

class Feature1B03SpecialKeys : public Feature,
                               public FeatureCreator<Feature1B03SpecialKeys>,
                               public IFeature1B03SpecialKeys {
public:
    Feature1B03SpecialKeys(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                           int protocol_kind);

    bool GetCount(int* count) override;
    bool GetCtrlIdInfo(int index, int* ctrlId, int* word2, std::uint8_t* byte4) override;
    // ctrlId is sent as its low 16 bits.
    bool GetCtrlIdReporting(int ctrlId, std::uint8_t* reportingFlags) override;
    bool SetCtrlIdReporting(int ctrlId, std::uint8_t reportingFlags) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
    // Only replies to the reporting write raise anything.
    void onUnexpectedResponse(unsigned function, unsigned software_id,
                              const std::vector<Byte>& payload) override;
};

} // namespace portix
