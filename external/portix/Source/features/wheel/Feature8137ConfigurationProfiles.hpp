/*
 * Declares the configuration profiles feature on the Feature base and the
 * IFeature8137ConfigurationProfiles interface. It covers reading the profile count, name limit and
 * per-profile flags, reading the active status, selecting a profile, and reading and writing
 * profile names. onFeatureReport turns the wheel's status reports into OnStatusChanged
 * notifications for listeners.
 */
#pragma once

#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/wheel/interfaces/IFeature8137ConfigurationProfiles.hpp"

namespace portix {

class Feature8137ConfigurationProfiles : public Feature,
                                         public FeatureCreator<Feature8137ConfigurationProfiles>,
                                         public IFeature8137ConfigurationProfiles {
public:
    Feature8137ConfigurationProfiles(int feature_id, int feature_index,
                                     std::weak_ptr<IDevice> device, int protocol_kind);

    bool getInfo(std::uint8_t* count, std::uint8_t* maxNameLength,
                 std::vector<ProfileFlags>* list) override;
    bool getStatus(ProfileStatus* status) override;
    bool selectProfile(std::uint8_t profile) override;
    bool getProfileName(std::uint8_t profile, ProfileName* name) override;
    bool setProfileName(std::uint8_t profile, const std::string& name) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
