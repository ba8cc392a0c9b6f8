/*
 * Declares the property-access feature object, created through FeatureCreator and used through
 * IFeature0011PropertyAccess.
 */
#pragma once

#include <memory>

#include "features/device_info/interfaces/IFeature0011PropertyAccess.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0011PropertyAccess : public Feature,
                                  public FeatureCreator<Feature0011PropertyAccess>,
                                  public IFeature0011PropertyAccess {
public:
    Feature0011PropertyAccess(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                              int protocol_kind);

    bool GetPropertyStatus(std::uint8_t property, bool* readBlocked, bool* readable, bool* present,
                           std::uint16_t* size) override;
    // Performs only the select step; ReadPropertyChunk then reads from where the device was
    // pointed.
    bool SelectProperty(std::uint8_t property, std::uint16_t word) override;
    bool ReadProperty(std::uint8_t property, std::vector<Byte>* data) override;
    // Takes no offset: each call returns the device's next chunk after SelectProperty.
    bool ReadPropertyChunk(std::vector<Byte>* chunk) override;
};

} // namespace portix
