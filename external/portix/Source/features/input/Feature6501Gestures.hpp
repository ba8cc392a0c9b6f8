#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/input/GestureDescriptor.hpp"
#include "features/input/interfaces/IFeature6501Gestures.hpp"

namespace portix {

// The descriptor is read lazily, only as far as the gestures asked for. Not
// for two callers at once; the report thread reads the table while a caller
// may be growing it.
class Feature6501Gestures : public Feature,
                            public FeatureCreator<Feature6501Gestures>,
                            public IFeature6501Gestures {
public:
    Feature6501Gestures(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                        int protocol_kind);

    bool GetDescriptorCode(unsigned position, int* code) override;
    bool GetGestureInfo(unsigned index, GestureInfo* info) override;
    bool GetGestureEnabled(unsigned index, bool* enabled, int group) override;
    bool SetGestureEnabled(unsigned index, bool enabled, int group) override;
    bool GetGestureDiverted(unsigned index, bool* diverted, int group) override;
    bool SetGestureDiverted(unsigned index, bool diverted, int group) override;
    bool GetSpecValue(unsigned spec, std::vector<Byte>* value, int group) override;
    bool GetParamDefault(unsigned param, std::vector<Byte>* value, int group) override;
    bool GetParam(unsigned param, std::vector<Byte>* value, int group) override;
    bool SetParam(unsigned param, std::vector<Byte> value, int group) override;
    int BeginGroup() override;
    bool PrefetchEnabled(int group, std::vector<unsigned> indices) override;
    bool PrefetchDiverted(int group, std::vector<unsigned> indices) override;
    bool PrefetchParamValues(int group, std::vector<unsigned> params) override;
    bool PrefetchParamDefaults(int group, std::vector<unsigned> params) override;
    bool PrefetchParams(int group, std::vector<unsigned> params) override;
    bool CommitGroup(int group) override;

    // Bit-packed gesture reports and the echoes of other programs' enable,
    // divert and parameter writes (Feature6501GestureReports.cpp).
    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;
    void onUnexpectedResponse(unsigned function, unsigned software_id,
                              const std::vector<Byte>& payload) override;

private:
    // State changes collected by a group until it is committed.
    struct GroupState {
        std::map<unsigned, bool> enabledValues;
        std::set<unsigned> enabledPending;
        std::map<unsigned, bool> divertedValues;
        std::set<unsigned> prepareDivert;
        std::set<unsigned> divertedPending;
        std::map<unsigned, std::vector<Byte>> specValues;
        std::map<unsigned, std::vector<Byte>> paramDefaults;
        std::map<unsigned, std::vector<Byte>> paramValues;
        std::set<unsigned> paramPending;
    };

    // Reads the descriptor until gesture `index` exists or the table ends.
    bool interpret_until(unsigned index);
    // The gesture at `index`, reading the descriptor as far as needed; null
    // with the last error set when it cannot be had.
    GestureInfo* gesture(unsigned index);
    // Null for group 0; the open group, or null with InvalidGroupHandle set.
    bool find_group(int group, GroupState*& state);
    bool prepare_specs(unsigned index, GroupState* group);
    bool read_bit(int function, std::uint32_t bit, bool& state);
    bool write_bit(int function, std::uint32_t bit, bool value);
    // A group's copies of one kind of indexed value.
    using GroupValues = std::map<unsigned, std::vector<Byte>> GroupState::*;
    // Value `index` of a kind sized by `sizes`: the group's copy in `kept`
    // when it has one, else read from the device. A `constant` value (a spec
    // or a default) may come from the response cache and is kept in the group
    // once read; a current value is read afresh.
    bool read_value(int function, unsigned index, const std::vector<std::uint32_t>& sizes,
                    int group, GroupValues kept, bool constant, std::vector<Byte>* value);
    template <class Getter>
    bool prefetch(int group, const std::vector<unsigned>& indices, Getter getter);

    // Changes the table, indexWidth_ or indexWidthRead_ where the report
    // thread cannot see it half done.
    template <class Change>
    void change_table(Change change) {
        std::lock_guard lock(table_mutex_);
        change();
    }

    void decode_record(unsigned event_type, const std::vector<Byte>& data);
    void decode_bitmap_echo(unsigned function, unsigned software_id,
                            const std::vector<Byte>& payload);
    void decode_param_echo(unsigned software_id, const std::vector<Byte>& payload);

    // Guards table_, indexWidth_ and indexWidthRead_ between their one
    // writer, the caller's thread (which reads them without it), and the
    // report thread: growing the table moves the records a report may be
    // reading.
    std::mutex table_mutex_;
    GestureDescriptor table_;
    std::uint32_t indexWidth_ = 0;
    bool indexWidthRead_ = false;
    std::map<int, GroupState> groups_;
    int groupCounter_ = 0;
};

} // namespace portix
