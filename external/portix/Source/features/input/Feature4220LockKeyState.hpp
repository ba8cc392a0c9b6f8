/*
 * Declares the lock-key state class over Feature, FeatureCreator and its interface: one getter
 * plus a report handler.
 */
#pragma once

#include <memory>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature4220LockKeyState.hpp"

namespace portix {

class Feature4220LockKeyState : public Feature,
                                public FeatureCreator<Feature4220LockKeyState>,
                                public IFeature4220LockKeyState {
public:
    Feature4220LockKeyState(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                            int protocol_kind);

    // Requires at least one response byte; state is an optional output written through
    // kit::output.
    bool GetLockKeyState(short* state) override;

    // Every event index is a state change.
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
};

} // namespace portix
