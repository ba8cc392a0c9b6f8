/*
 * Declares the class that the registration table lists as feature 0x0002 of protocol kind 4. It
 * combines the Feature base, the IFeature0002EngTest interface and
 * FeatureCreator<Feature0002EngTest>, which supplies the factory that the table stores.
 */
#pragma once

#include <memory>

#include "features/arbalest/interfaces/IFeature0002EngTest.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"

namespace portix {

class Feature0002EngTest : public Feature,
                           public FeatureCreator<Feature0002EngTest>,
                           public IFeature0002EngTest {
public:
    Feature0002EngTest(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                       int protocol_kind);

    future<void> sendTestCommand(std::uint16_t command, std::vector<Byte> data) override;
};

} // namespace portix
