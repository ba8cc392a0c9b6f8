/*
 * Declares the identifier feature object, created through FeatureCreator and used through
 * IFeature0021CryptoIdentifier.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/device_info/interfaces/IFeature0021CryptoIdentifier.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0021CryptoIdentifier : public Feature,
                                    public FeatureCreator<Feature0021CryptoIdentifier>,
                                    public IFeature0021CryptoIdentifier {
public:
    Feature0021CryptoIdentifier(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                int protocol_kind);

    // Fills 32 bytes in total on success.
    bool GetIdentifier(std::vector<Byte>* identifier) override;
    bool RegenerateIdentifier() override;

    // Turns a regenerate reply seen here into an onRegenerateIdentifier notification.
    void onUnexpectedResponse(unsigned function, unsigned software_id,
                              const std::vector<Byte>& payload) override;
};

} // namespace portix
