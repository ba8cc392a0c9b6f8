/*
 * Declares the 1B04 special-keys feature object. Each of its six device requests has an Async form
 * returning a future and a blocking form built on it, alongside the event and unexpected-response
 * hooks.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature1B04SpecialKeys.hpp"

namespace portix {

class Feature1B04SpecialKeys : public Feature,
                               public FeatureCreator<Feature1B04SpecialKeys>,
                               public IFeature1B04SpecialKeys {
public:
    Feature1B04SpecialKeys(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                           int protocol_kind);

    // The blocking forms return false on a failed wait and write their pointers only after a
    // successful one.
    bool GetCount(int* count) override;
    future<GetCountResponse> GetCountAsync() override;
    // index and ctrlId are unsigned here but int in the Async forms.
    bool GetCtrlIdInfo(unsigned index, unsigned* ctrlId, unsigned* word2, std::uint8_t* byte4,
                       unsigned* byte5, unsigned* byte6, std::uint8_t* byte7,
                       std::uint8_t* byte8) override;
    future<GetCtrlIdInfoResponse> GetCtrlIdInfoAsync(int index) override;
    bool GetCtrlIdReporting(unsigned ctrlId, std::uint8_t* reportingFlags, unsigned* reportingValue,
                            std::uint8_t* reportingExtra) override;
    future<GetCtrlIdReportingResponse> GetCtrlIdReportingAsync(int ctrlId) override;
    // Resolves at once, without sending anything, when the feature is not configured.
    future<void> SetCtrlIdReportingAsync(int ctrlId, std::uint8_t reportingFlags,
                                         int reportingValue, std::uint8_t reportingExtra) override;
    bool GetCapabilities(int* capabilities) override;
    future<GetCapabilitiesResponse> GetCapabilitiesAsync() override;
    future<void> ResetAllReportSettingsAsync() override;
    bool SetCtrlIdReporting(unsigned ctrlId, std::uint8_t reportingFlags, int reportingValue,
                            std::uint8_t reportingExtra) override;
    bool ResetAllReportSettings() override;

    // Raises reports from event indices 0, 1, 2 and 4 only.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
    // Acts only on replies to the reporting write that are five bytes or longer.
    void onUnexpectedResponse(unsigned function, unsigned software_id,
                              const std::vector<Byte>& payload) override;
};

} // namespace portix
