#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/Feature1F1FFirmwareProperty.hpp"
#include "features/power_lighting/interfaces/IFeature1F1FFirmwareProperties.hpp"

namespace portix {

class Feature1F1FFirmwareProperties : public Feature,
                                      public FeatureCreator<Feature1F1FFirmwareProperties>,
                                      public IFeature1F1FFirmwareProperties {
public:
    Feature1F1FFirmwareProperties(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                  int protocol_kind);

    bool GetPropertyCount(std::uint32_t* count) override;
    bool GetPropertyInfo(IFeature1F1FFirmwareProperty* property) override;
    bool GetPropertyName(IFeature1F1FFirmwareProperty* property) override;
    bool GetPropertyValue(IFeature1F1FFirmwareProperty* property) override;
    bool SetPropertyValue(IFeature1F1FFirmwareProperty* property) override;
    bool PropertyCommand5(IFeature1F1FFirmwareProperty* property) override;
    bool PropertyCommand6(IFeature1F1FFirmwareProperty* property) override;
    bool ReadProperties() override;
    std::uint32_t PropertyCount() override;
    std::shared_ptr<IFeature1F1FFirmwareProperty> Property(std::uint32_t index) override;

    // Event 0: entries [id, unread byte, value bytes...] up to id 0xFF.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;

private:
    // The reply of a property request: at least 16 bytes (else
    // CommandResponseTooShort) that name the property in byte 0 (else nothing,
    // without a last error of its own).
    std::optional<std::vector<Byte>> property_request(int function,
                                                      IFeature1F1FFirmwareProperty& property,
                                                      std::vector<Byte> params);

    // Rebuilt by ReadProperties while events walk it.
    std::mutex list_mutex_; // guards list_
    std::vector<std::shared_ptr<IFeature1F1FFirmwareProperty>> list_;
};

} // namespace portix
