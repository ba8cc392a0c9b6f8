/*
 * Declares the pairing-preparation feature on the Feature base, its FeatureCreator mixin and its
 * interface. Every call returns a future, so callers wait on the result rather than on the call.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/power_lighting/interfaces/IFeature1816BleArcPrepairing.hpp"

namespace portix {

class Feature1816BleArcPrepairing : public Feature,
                                    public FeatureCreator<Feature1816BleArcPrepairing>,
                                    public IFeature1816BleArcPrepairing {
public:
    Feature1816BleArcPrepairing(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                int protocol_kind);

    future<void> SendPrepairingCommand(Byte a, Byte b) override;
    future<void> WritePrepairingBlock1(std::vector<Byte> block) override;
    future<void> WritePrepairingBlock2(std::vector<Byte> block) override;
    future<void> WritePrepairingBlock3(std::vector<Byte> block) override;
    future<void> WritePrepairingBlock4(std::vector<Byte> block) override;
    future<void> WritePrepairingBlock5(std::vector<Byte> block) override;
    future<void> SetPrepairingData(PrepairingData record) override;
    future<PrepairingData> GetPrepairingData(Byte id) override;

private:
    // Used by every setter: it sends one function number with the given bytes and resolves with no
    // value. GetPrepairingData does not use it.
    future<void> write(int function, std::vector<Byte> params);
};

} // namespace portix
