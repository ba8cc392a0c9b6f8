/*
 * Declares the host-change feature, which joins the shared Feature base, a FeatureCreator mixin
 * instantiated on itself, and the IFeature1814ChangeHost interface. It overrides four host and
 * cookie calls, and each of them reports success as a bool.
 */
#pragma once

#include <memory>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1814ChangeHost.hpp"

namespace portix {

class Feature1814ChangeHost : public Feature,
                              public FeatureCreator<Feature1814ChangeHost>,
                              public IFeature1814ChangeHost {
public:
    // The device arrives as a weak pointer, so the feature never keeps the device alive by itself.
    Feature1814ChangeHost(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                          int protocol_kind);

    bool GetHostInfo(short* info0, short* info1, short* info2) override;
    bool SwitchHost(short host, bool waitForReply) override;
    bool GetCookies(short* count, short* cookies) override;
    bool SetCookie(short host, short cookie) override;
};

} // namespace portix
