/*
 * Declares the configuration-change feature object, created through FeatureCreator and used
 * through IFeature0020ConfigChange. Each request has a future-returning and a blocking form.
 */
#pragma once

#include <vector>

#include "features/device_info/interfaces/IFeature0020ConfigChange.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0020ConfigChange : public Feature,
                                public FeatureCreator<Feature0020ConfigChange>,
                                public IFeature0020ConfigChange {
public:
    Feature0020ConfigChange(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                            int protocol_kind);

    future<GetCookieResponse> GetCookie() override;
    future<void> SetComplete(unsigned short cookie) override;
    // Fills the cookie only after a reply of at least two bytes.
    bool GetCookieSync(unsigned short* cookie) override;
    bool SetCompleteSync(unsigned short cookie) override;

    // Only SetComplete replies reaching this hook are acted on.
    void onUnexpectedResponse(unsigned function, unsigned software_id,
                              const std::vector<Byte>& payload) override;

    // The cookie of a reply payload: bytes 0 and 1 big-endian, missing bytes 0.
    static GetCookieResponse DecodeGetCookie(const std::vector<Byte>& payload);
};

} // namespace portix
