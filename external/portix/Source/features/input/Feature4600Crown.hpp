/*
 * Declares the crown feature object, built from the Feature base, FeatureCreator instantiated on
 * this class, and the IFeature4600Crown interface. Its queries report success as a bool and pass
 * results through reference parameters. DecodeMode is static, so it turns a payload into a
 * CrownMode without needing an object.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature4600Crown.hpp"

namespace portix {

class Feature4600Crown : public Feature,
                         public FeatureCreator<Feature4600Crown>,
                         public IFeature4600Crown {
public:
    Feature4600Crown(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                     int protocol_kind);

    bool GetCapabilities(CrownCapabilities& capabilities) override;
    bool GetMode(CrownMode& mode) override;
    bool SetMode(CrownMode& mode) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
    void onUnexpectedResponse(unsigned function, unsigned software_id,
                              const std::vector<Byte>& payload) override;

    static CrownMode DecodeMode(const std::vector<Byte>& payload);
};

} // namespace portix
