/*
 * Files discovered features per protocol kind, by index and by id, and once discovery is finished
 * lays all kinds end to end in one combined numbering. Kinds are always walked in ascending
 * numeric order, so lower kinds get lower combined indices. insert and set_count drive recompute,
 * which sets each kind's base and the total, and freezes the combined maps once every kind is
 * counted and filled. refresh_combined_id keeps single combined id entries current.
 */
#include "device/FeatureTable.hpp"

namespace portix {

void FeatureTable::add_protocol(int kind) {
    std::lock_guard lock(table_mutex_);
    // Kind 2 is never listed among the kinds, yet it may become protocol_; any later kind then
    // replaces it.
    if (kind != 2) {
        kinds_.insert(kind);
    }
    // VXP 2.0 wins over every other kind; otherwise the first kind recorded stays.
    if (kind == 3 || protocol_ == 0 || protocol_ == 2) {
        protocol_ = kind;
    }
}

std::set<int> FeatureTable::protocols() const {
    std::lock_guard lock(table_mutex_);
    return kinds_;
}

int FeatureTable::protocol() const {
    std::lock_guard lock(table_mutex_);
    return protocol_;
}

bool FeatureTable::has_feature_protocol() const {
    std::lock_guard lock(table_mutex_);
    return protocol_ == 3 || protocol_ == 4 || protocol_ == 5;
}

void FeatureTable::set_loaded() {
    std::lock_guard lock(table_mutex_);
    loaded_ = true;
}

bool FeatureTable::loaded() const {
    std::lock_guard lock(table_mutex_);
    return loaded_;
}

FeatureTable::FeaturePtr FeatureTable::insert(std::uint32_t index, std::uint32_t id,
                                              FeaturePtr feature, int kind) {
    std::lock_guard lock(table_mutex_);
    auto& indices = by_index_[kind];
    // A second insert at a taken index returns the held object and files nothing, not even the new
    // id.
    if (const auto it = indices.find(index); it != indices.end()) {
        return it->second;
    }
    indices[index] = feature;
    by_id_[kind][id] = feature;
    if (loaded_) {
        refresh_combined_id(id);
        recompute();
    }
    return feature;
}

FeatureTable::FeaturePtr FeatureTable::by_index(std::uint32_t index, int kind) {
    std::lock_guard lock(table_mutex_);
    // Kind 1 reads the combined numbering, which is empty until the table is complete; for other
    // kinds operator[] adds an empty entry.
    const auto& map = kind == 1 ? combined_by_index_ : by_index_[kind];
    const auto it = map.find(index);
    return it == map.end() ? FeaturePtr{} : it->second;
}

std::pair<bool, FeatureTable::FeaturePtr> FeatureTable::by_id(std::uint32_t id, int kind) {
    std::lock_guard lock(table_mutex_);
    const auto& map = kind == 1 ? combined_by_id_ : by_id_[kind];
    const auto it = map.find(id);
    if (it == map.end()) {
        return {false, {}};
    }
    return {true, it->second};
}

void FeatureTable::mark_absent(std::uint32_t id, int kind) {
    std::lock_guard lock(table_mutex_);
    by_id_[kind][id] = nullptr;
    refresh_combined_id(id);
}

void FeatureTable::set_count(int kind, int count) {
    std::lock_guard lock(table_mutex_);
    count_[kind] = count;
    recompute();
}

int FeatureTable::count(int kind) {
    std::lock_guard lock(table_mutex_);
    return count_[kind];
}

bool FeatureTable::index_possible(std::uint32_t index, int kind) const {
    std::lock_guard lock(table_mutex_);
    // An unknown or non-positive count allows every index; with a count of 5, index 4 is possible
    // and 5 is not.
    const auto counted = count_.find(kind);
    return counted == count_.end() || counted->second <= 0 ||
           index < std::uint32_t(counted->second);
}

std::pair<int, int> FeatureTable::index_range(int kind) {
    std::lock_guard lock(table_mutex_);
    // Half-open: kinds 3 and 4 counted 5 and 2 give kind 4 the range {5, 7}; an uncounted kind
    // yields {0, 0}.
    const int first = base_[kind];
    return {first, first + count_[kind]};
}

int FeatureTable::total_count() const {
    std::lock_guard lock(table_mutex_);
    return total_;
}

bool FeatureTable::complete() const {
    std::lock_guard lock(table_mutex_);
    return complete_;
}

std::vector<FeatureTable::FeaturePtr> FeatureTable::combined_features() const {
    std::lock_guard lock(table_mutex_);
    std::vector<FeaturePtr> out;
    if (!complete_) {
        return out;
    }
    for (const auto& [number, feature] : combined_by_index_) {
        if (feature) {
            out.push_back(feature);
        }
    }
    return out;
}

std::vector<FeatureTable::FeaturePtr> FeatureTable::all_features() const {
    std::lock_guard lock(table_mutex_);
    std::vector<FeaturePtr> out;
    // Kind by kind, each in id order, so a feature filed under two kinds appears twice.
    for (const int kind : kinds_) {
        const auto it = by_id_.find(kind);
        if (it == by_id_.end()) {
            continue;
        }
        for (const auto& [id, feature] : it->second) {
            if (feature) {
                out.push_back(feature);
            }
        }
    }
    return out;
}

void FeatureTable::clear() {
    std::lock_guard lock(table_mutex_);
    kinds_.clear();
    by_index_.clear();
    by_id_.clear();
    base_.clear();
    count_.clear();
    combined_by_index_.clear();
    combined_by_id_.clear();
    protocol_ = 0;
    total_ = 0;
    loaded_ = false;
    complete_ = false;
}

void FeatureTable::refresh_combined_id(std::uint32_t id) {
    // The first kind in order with a live feature for the id supplies it; a kind that lacks the id
    // while discovery is incomplete leaves the combined entry unchanged.
    for (const int kind : kinds_) {
        const auto& ids = by_id_[kind];
        const auto it = ids.find(id);
        if (it != ids.end() && it->second) {
            combined_by_id_[id] = it->second;
            return;
        }
        if (it == ids.end() && !complete_) {
            // An unknown id in a kind that is still being discovered may yet turn up.
            return;
        }
    }
    // Reached only when no kind had a live feature and each kind lacking the id was either marked
    // absent or the table is complete: the id is recorded as known absent.
    combined_by_id_[id] = nullptr;
}

void FeatureTable::recompute() {
    if (complete_) {
        return;
    }
    int sum = 0;
    bool incomplete = false;
    for (const int kind : kinds_) {
        const auto counted = count_.find(kind);
        if (counted == count_.end()) {
            return;
        }
        base_[kind] = sum;
        sum += counted->second;
        // A count of 0, or fewer filed indices than counted, leaves the table incomplete while
        // still updating total_.
        if (counted->second == 0 || by_index_[kind].size() != std::size_t(counted->second)) {
            incomplete = true;
        }
    }
    total_ = sum;
    if (incomplete) {
        return;
    }
    complete_ = true;
    combined_by_index_.clear();
    combined_by_id_.clear();
    std::uint32_t offset = 0;
    // Indices are shifted by the running sum of counts; emplace keeps the lowest-numbered kind's
    // feature for a shared id, and null entries are not copied.
    for (const int kind : kinds_) {
        for (const auto& [index, feature] : by_index_[kind]) {
            combined_by_index_[offset + index] = feature;
        }
        for (const auto& [id, feature] : by_id_[kind]) {
            if (feature) {
                combined_by_id_.emplace(id, feature);
            }
        }
        offset += std::uint32_t(count_[kind]);
    }
}

} // namespace portix
