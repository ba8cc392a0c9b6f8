/*
 * Keeps creators and type-to-id mappings in maps nested by protocol kind, and looks them up
 * without changing them.
 */
#include "features/framework/FeatureRegistry.hpp"

#include <utility>

namespace portix {

void FeatureRegistry::add(const std::type_info& type, int feature_id, Feature::Creator creator,
                          int protocol_kind) {
    // The two try_emplace calls are independent: a repeated id still records a new type, and a
    // creator given for an id already present is dropped.
    creators_[protocol_kind].try_emplace(feature_id, std::move(creator));
    ids_[protocol_kind].try_emplace(std::type_index(type), feature_id);
}

const Feature::Creator* FeatureRegistry::creator(int protocol_kind, int feature_id) const {
    const auto kind = creators_.find(protocol_kind);
    if (kind == creators_.end()) {
        return nullptr;
    }
    const auto entry = kind->second.find(feature_id);
    // The pointer refers to the entry in creators_, so the creator is used in place rather than
    // copied.
    return entry == kind->second.end() ? nullptr : &entry->second;
}

bool FeatureRegistry::feature_id(int protocol_kind, const std::type_info& type, int& id) const {
    const auto kind = ids_.find(protocol_kind);
    if (kind == ids_.end()) {
        return false;
    }
    const auto entry = kind->second.find(std::type_index(type));
    if (entry == kind->second.end()) {
        return false;
    }
    id = entry->second;
    return true;
}

} // namespace portix
