#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

namespace portix {

class IFeature;

// Which protocol kinds a device speaks and which feature objects were found
// for each kind, by index and by id, plus the combined numbering over all
// kinds (kind 1 in lookups). Every operation holds the table's mutex for its
// whole duration and never calls out of the table.
class FeatureTable {
public:
    using FeaturePtr = std::shared_ptr<IFeature>;

    void add_protocol(int kind);
    std::set<int> protocols() const;
    int protocol() const;
    bool has_feature_protocol() const;

    void set_loaded();
    bool loaded() const;

    // Files a feature; the first object filed at an index wins and is returned.
    FeaturePtr insert(std::uint32_t index, std::uint32_t id, FeaturePtr feature, int kind);
    FeaturePtr by_index(std::uint32_t index, int kind);
    // found == true with an empty feature: the id is known to be absent.
    std::pair<bool, FeaturePtr> by_id(std::uint32_t id, int kind);
    void mark_absent(std::uint32_t id, int kind);

    void set_count(int kind, int count);
    int count(int kind);
    // False for an index at or beyond the kind's known count: no feature can sit there.
    bool index_possible(std::uint32_t index, int kind) const;
    std::pair<int, int> index_range(int kind);
    int total_count() const;
    bool complete() const;

    std::vector<FeaturePtr> combined_features() const;
    std::vector<FeaturePtr> all_features() const;

    void clear();

private:
    void refresh_combined_id(std::uint32_t id);
    void recompute();

    mutable std::mutex table_mutex_;
    bool loaded_ = false;
    std::set<int> kinds_;
    int protocol_ = 0;
    std::map<int, std::map<std::uint32_t, FeaturePtr>> by_index_;
    std::map<int, std::map<std::uint32_t, FeaturePtr>> by_id_;
    std::map<int, int> base_;
    std::map<int, int> count_;
    std::map<std::uint32_t, FeaturePtr> combined_by_index_;
    std::map<std::uint32_t, FeaturePtr> combined_by_id_;
    int total_ = 0;
    bool complete_ = false;
};

} // namespace portix
