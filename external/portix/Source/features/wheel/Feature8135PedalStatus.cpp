/*
 * Reads the wheel's pedal states with a single request to function 0 and turns the answer into a
 * list of state pairs.
 */
#include "features/wheel/Feature8135PedalStatus.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

Feature8135PedalStatus::Feature8135PedalStatus(int feature_id, int feature_index,
                                               std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8135PedalStatus::getPedalStatus(std::vector<PedalState>* list) {
    const auto p = kit::request(*this, {.function = 0});
    if (!p || p->empty()) {
        return false;
    }
    // Answer byte 0 is the pedal count, and two bytes per pedal follow it; for example, a count of
    // 3 needs bytes 1 to 6, so a shorter answer fails here.
    const std::size_t count = payload::u8(*p, 0);
    if (!payload::has(*p, 1, 2 * count)) {
        return false;
    }
    // The list is cleared only after the length check passes, so a failed call leaves the caller's
    // list as it was; `list` must not be null.
    list->clear();
    for (std::size_t i = 0; i < count; ++i) {
        list->push_back(PedalState{payload::u8(*p, 2 * i + 1), payload::u8(*p, 2 * i + 2)});
    }
    return true;
}

} // namespace portix
