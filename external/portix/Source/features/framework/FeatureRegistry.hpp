#pragma once

// Maps (protocol kind, feature id) to the creator of the feature class and
// (protocol kind, interface type) to the feature id. Filled by the load-time
// registration table before any device exists and only read afterwards, so
// lookups take no lock.

#include <map>
#include <memory>
#include <typeindex>
#include <typeinfo>

#include "features/framework/Feature.hpp"

namespace portix {

class FeatureRegistry {
public:
    // The first registration of an id and the first of a type per kind stay.
    void add(const std::type_info& type, int feature_id, Feature::Creator creator,
             int protocol_kind);
    // Null when (kind, id) is not registered.
    const Feature::Creator* creator(int protocol_kind, int feature_id) const;
    // False when (kind, type) is not registered.
    bool feature_id(int protocol_kind, const std::type_info& type, int& id) const;

private:
    std::map<int, std::map<int, Feature::Creator>> creators_;
    // std::type_index orders by std::type_info::before.
    std::map<int, std::map<std::type_index, int>> ids_;
};

} // namespace portix
