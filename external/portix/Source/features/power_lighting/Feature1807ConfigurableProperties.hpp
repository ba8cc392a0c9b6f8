/*
 * Declares the configurable-properties feature. Its blocking calls cover status, selection, single
 * chunks and whole-property reads and writes built from them.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1807ConfigurableProperties.hpp"

namespace portix {

class Feature1807ConfigurableProperties : public Feature,
                                          public FeatureCreator<Feature1807ConfigurableProperties>,
                                          public IFeature1807ConfigurableProperties {
public:
    Feature1807ConfigurableProperties(int feature_id, int feature_index,
                                      std::weak_ptr<IDevice> device, int protocol_kind);

    // Any out-pointer may be left null by the caller; WriteProperty relies on this and asks only
    // for presence.
    bool GetPropertyStatus(std::uint8_t property, bool* readBlocked, bool* readable, bool* present,
                           std::uint16_t* size) override;
    bool SelectProperty(int property, int word1, int word2) override;
    // Blocks until the whole property has been read, one chunk request at a time.
    bool ReadProperty(std::uint8_t property, std::vector<Byte>* data) override;
    // Reads whatever chunk comes next after the last select or chunk request, since it sends no
    // property number.
    bool ReadPropertyChunk(std::vector<Byte>* chunk) override;
    bool WriteProperty(std::uint8_t property, const std::vector<Byte>& data) override;
    bool WritePropertyChunk(const std::vector<Byte>& chunk) override;
    bool PropertyCommand4(int value) override;
};

} // namespace portix
