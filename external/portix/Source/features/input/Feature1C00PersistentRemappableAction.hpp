/*
 * Declares the remappable-action feature. Its seven request methods report success as bool and
 * hand their results through out-pointers. Every one of them goes through the private call(), so
 * error codes are set in one place.
 */
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/interfaces/IFeature1C00PersistentRemappableAction.hpp"

namespace portix {

class Feature1C00PersistentRemappableAction
    : public Feature,
      public FeatureCreator<Feature1C00PersistentRemappableAction>,
      public IFeature1C00PersistentRemappableAction {
public:
    Feature1C00PersistentRemappableAction(int feature_id, int feature_index,
                                          std::weak_ptr<IDevice> device, int protocol_kind);

    bool GetCount(int* count) override;
    bool GetInfo(int* info0, int* info1) override;
    bool GetActionId(int index, int selector, int* actionId) override;
    // word0 and byte2 form the action key that SetAction and ResetAction also take.
    bool GetAction(int word0, int byte2, ActionEntry* entry) override;
    bool SetAction(int word0, int byte2, int byte3, int word4, int byte6) override;
    bool ResetAction(int word0, int byte2) override;
    bool ResetAll(int selector) override;

private:
    // The reply of at least `min_length` bytes; a failed request is reported
    // as Failure whatever the device said.
    std::optional<std::vector<Byte>> call(int function, std::vector<Byte> params,
                                          std::size_t min_length);
};

} // namespace portix
