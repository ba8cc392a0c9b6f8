// Feature discovery: lookups by id, by index, by interface type and by count,
// answered from the feature table or asked of the device's root feature and
// feature set.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "device/DiscoverySteps.hpp"
#include "features/discovery/interfaces/IFeature0001FeatureSet.hpp"
#include "features/discovery/interfaces/IFeature0102Root.hpp"
#include "features/discovery/interfaces/IFeature0103FeatureSet.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/IFeature0000Root.hpp"

namespace portix {

namespace {

using FeaturePtr = std::shared_ptr<IFeature>;

// What a GetFeature or GetFeatureId reply tells about a feature, in the form
// both protocol families share.
struct FoundFeature {
    // An index from GetFeature, a feature id from GetFeatureId.
    std::uint32_t id_or_index = 0;
    bool bit7 = false;
    bool bit6 = false;
    bool bit5 = false;
    bool bit4 = false;
    std::uint32_t version = 0;
    // Only the 0102 and 0103 replies carry a value; for the other two it stays 0.
    std::uint32_t value = 0;
};

FoundFeature found(const IFeature0000Root::GetFeatureResponse& r) {
    return {r.featureIndex, r.typeBit7, r.typeBit6, r.typeBit5, r.typeBit4, r.version, 0};
}

FoundFeature found(const IFeature0102Root::GetFeatureResponse& r) {
    // The 0102 and 0103 replies carry only type bit 6; the other bits are filed as false.
    return {r.featureIndex, false, r.typeBit6, false, false, r.version, r.featureValue};
}

FoundFeature found(const IFeature0001FeatureSet::GetFeatureIdResponse& r) {
    return {r.featureId, r.typeBit7, r.typeBit6, r.typeBit5, r.typeBit4, r.version, 0};
}

FoundFeature found(const IFeature0103FeatureSet::GetFeatureIdResponse& r) {
    return {r.featureId, false, r.typeBit6, false, false, r.version, r.featureValue};
}

// A new feature object (id, index) of `kind` with the reply's attributes,
// filed in `device`'s table; the object the table holds at that index.
FeaturePtr file_feature(const std::shared_ptr<Device>& device, std::uint32_t id,
                        std::uint32_t index, int kind, const FoundFeature& reply) {
    // A null result from create means no object for this id and kind, reported as feature not
    // present.
    auto created = Feature::create(int(id), int(index), std::weak_ptr<IDevice>(device), kind);
    if (!created) {
        throw PortixExceptionFeatureNotPresent();
    }
    // Type bits, version and value are only set when the object is a Feature; any other IFeature
    // is filed as created.
    if (auto feature = std::dynamic_pointer_cast<Feature>(created)) {
        feature->set_type_bits(reply.bit7, reply.bit6, reply.bit5, reply.bit4);
        feature->set_version(int(reply.version));
        feature->set_feature_value(reply.value);
    }
    // insert returns what the table holds at that index, which callers get instead of created.
    return device->feature_table().insert(index, id, created, kind);
}

// Asks `root` (of interface Root) where feature `id` is and files it there.
template <class Root>
future<FeaturePtr> find_by_id(const std::weak_ptr<Device>& weak, const FeaturePtr& root,
                              const executor& on, unsigned id, int cache_mode, int kind) {
    return cast_or_fail<Root>(root, "load_feature cannot cast root feature")
        ->GetFeature(std::uint16_t(id), cache_mode)
        .via(on)
        .then(
            [weak, id, kind](future<typename Root::GetFeatureResponse> f) {
                // found(f.get()) rethrows a failed reply before the device is locked.
                const auto r = found(f.get());
                auto device = lock_or_throw(weak);
                auto& table = device->feature_table();
                // Index 0 means the device lacks the feature; mark_absent records that, so later
                // by_id lookups report it as known and answer not present without asking the
                // device.
                if (r.id_or_index == 0) {
                    table.mark_absent(id, kind);
                    throw PortixExceptionFeatureNotPresent();
                }
                // An index beyond the count is no place a feature can be; filed,
                // it would hide a real index from the table's completeness.
                if (!table.index_possible(r.id_or_index, kind)) {
                    throw PortixExceptionFeatureNotPresent();
                }
                return file_feature(device, id, r.id_or_index, kind, r);
            },
            "use index of feature-by-id to create feature");
}

// Asks `set` (of interface FeatureSet) which feature is at `index` and files it there.
template <class FeatureSet>
future<FeaturePtr> find_by_index(const std::weak_ptr<Device>& weak, const FeaturePtr& set,
                                 const executor& on, unsigned index, int kind) {
    return cast_or_fail<FeatureSet>(set, "cannot cast existing featureSet feature")
        ->GetFeatureId(int(index))
        .via(on)
        .then(
            [weak, index, kind](future<typename FeatureSet::GetFeatureIdResponse> f) {
                // When another lookup already filed this index, f.get() is never called, so even a
                // failed reply is dropped.
                auto device = lock_or_throw(weak);
                // Filed meanwhile by another lookup: that object wins, and the
                // reply is not even read.
                if (auto filed = device->feature_table().by_index(index, kind)) {
                    return filed;
                }
                const auto r = found(f.get());
                return file_feature(device, r.id_or_index, index, kind, r);
            },
            "after getting desired feature, save it");
}

} // namespace

// The table is consulted on the device executor: a filed feature is returned at once, and a
// feature known absent or a complete table answers not present without a request; only otherwise
// is the device asked, with cache_mode 1.
future<FeaturePtr> Device::feature_by_id_async(unsigned feature_id, int kind) {
    std::weak_ptr<Device> weak = weak_from_this();
    return device_executor().async(
        [weak, feature_id, kind]() -> future<FeaturePtr> {
            auto device = lock_or_throw(weak);
            auto [known, feature] = device->feature_table_.by_id(feature_id, kind);
            if (feature) {
                return make_ready_future(std::move(feature));
            }
            if (known || device->feature_table_.complete()) {
                return feature_not_present();
            }
            return device->load_feature_by_id(feature_id, 1, kind)
                .via(immediate_executor())
                .then([](future<FeaturePtr> f) { return f.get(); }, "log loaded feature");
        },
        "feature_by_id_async");
}

future<FeaturePtr> Device::load_feature_by_id(unsigned id, int cache_mode, int kind) {
    std::weak_ptr<Device> weak = weak_from_this();
    // The probe's outcome is read later: a specific kind answers from the table first, so a cached
    // result survives a failed probe.
    return probe_protocols(kind)
        .via(device_executor())
        .then(
            [weak, id, cache_mode, kind](future<void> probe) -> future<FeaturePtr> {
                auto device = lock_or_throw(weak);
                auto& table = device->feature_table_;
                if (kind == Feature::kAllKinds) {
                    // For all kinds the probe must succeed; first_found then tries the id in each
                    // protocol of the table in turn.
                    probe.get();
                    return first_found(
                        device->device_executor(), table.protocols(),
                        [weak, id, cache_mode](int k) {
                            return lock_or_throw(weak)->load_feature_by_id(id, cache_mode, k);
                        },
                        "load feature from next protocol");
                }
                auto [known, feature] = table.by_id(id, kind);
                if (feature) {
                    return make_ready_future(std::move(feature));
                }
                if (known) {
                    return feature_not_present();
                }
                probe.get();
                // A probe that found no feature protocol ends in a firmware-changed failure.
                if (!table.has_feature_protocol()) {
                    throw PortixExceptionFwVersionChanged();
                }
                // Each kind's root is filed at index 0; its id is 0x0102 for VLP and 0x0000
                // otherwise, and asking for that id returns the root without a request.
                auto root = table.by_index(0, kind);
                if (!root) {
                    throw PortixExceptionFailure("load_feature root feature missing");
                }
                const bool vlp = kind == Feature::kProtocolVlp;
                if (id == (vlp ? 0x0102u : 0x0000u)) {
                    return make_ready_future(std::move(root));
                }
                const auto on = device->device_executor();
                return vlp ? find_by_id<IFeature0102Root>(weak, root, on, id, cache_mode, kind)
                           : find_by_id<IFeature0000Root>(weak, root, on, id, cache_mode, kind);
            },
            "use feature 0 to get index of feature by id");
}

future<FeaturePtr> Device::feature_by_index_async(unsigned feature_index, int kind) {
    // Checked directly on the calling thread; only a miss on an incomplete table goes to the
    // device.
    if (auto feature = feature_table_.by_index(feature_index, kind)) {
        return make_ready_future(std::move(feature));
    }
    if (feature_table_.complete()) {
        return feature_not_present();
    }
    return load_feature_by_index(feature_index, kind);
}

future<FeaturePtr> Device::load_feature_by_index(unsigned index, int kind) {
    std::weak_ptr<Device> weak = weak_from_this();
    // The count is fetched first so the index can be range-checked; a failed count rethrows at
    // count.get().
    return feature_count_async(kind)
        .via(device_executor())
        .then(
            [weak, index, kind](future<unsigned> count) -> future<FeaturePtr> {
                count.get();
                auto device = lock_or_throw(weak);
                auto& table = device->feature_table_;
                // For all kinds the index is global: each protocol owns a half-open range, e.g.
                // with range [5, 9) index 7 becomes index 2 of that kind. An index in no range is
                // not present.
                if (kind == Feature::kAllKinds) {
                    for (const int k : table.protocols()) {
                        const auto [first, end] = table.index_range(k);
                        if (int(index) >= first && int(index) < end) {
                            return device->load_feature_by_index(index - unsigned(first), k);
                        }
                    }
                    return feature_not_present();
                }
                if (int(index) >= table.count(kind)) {
                    return feature_not_present();
                }
                if (auto feature = table.by_index(index, kind)) {
                    return make_ready_future(std::move(feature));
                }
                const bool vlp = kind == Feature::kProtocolVlp;
                // The feature set is looked up by id 0x0103 for VLP and 0x0001 otherwise; only the
                // object part of by_id is used.
                const auto set = table.by_id(vlp ? 0x0103 : 0x0001, kind).second;
                const auto on = device->device_executor();
                return vlp ? find_by_index<IFeature0103FeatureSet>(weak, set, on, index, kind)
                           : find_by_index<IFeature0001FeatureSet>(weak, set, on, index, kind);
            },
            "after verifying feature count, see if desired feature is in range and get it");
}

future<FeaturePtr> Device::feature_by_type_async(const std::type_info& type, int kind) {
    std::weak_ptr<Device> weak = weak_from_this();
    const std::type_info* wanted = &type;
    return device_executor().async(
        [weak, wanted, kind]() -> future<FeaturePtr> {
            auto device = lock_or_throw(weak);
            // A specific kind maps the type to that kind's feature id and looks it up by id; all
            // kinds probe first, then first_found tries each protocol with the same type.
            if (kind != Feature::kAllKinds) {
                const unsigned id = Feature::feature_id_for_type(kind, *wanted);
                return device->feature_by_id_async(id, kind);
            }
            return device->probe_protocols(Feature::kAllKinds)
                .via(device->device_executor())
                .then(
                    [weak, wanted](future<void> probe) {
                        probe.get();
                        return first_found(
                            lock_or_throw(weak)->device_executor(),
                            lock_or_throw(weak)->feature_table_.protocols(),
                            [weak, wanted](int k) {
                                return lock_or_throw(weak)->feature_by_type_async(*wanted, k);
                            },
                            "get feature by type from next protocol");
                    },
                    "feature by type search");
        },
        "feature_by_id_async");
}

template <class FeatureSet>
future<unsigned> Device::count_with_feature_set(int kind, const char* name) {
    std::weak_ptr<Device> weak = weak_from_this();
    return feature_async<FeatureSet>(kind)
        .via(device_executor())
        .then(
            [weak, kind](future<std::shared_ptr<FeatureSet>> lookup) {
                return lookup.get()
                    ->GetCount()
                    .via(lock_or_throw(weak)->device_executor())
                    .then(
                        [weak, kind](future<typename FeatureSet::GetCountResponse> f) {
                            const auto count = f.get().count;
                            auto& table = lock_or_throw(weak)->feature_table_;
                            // GetCount leaves out the root feature.
                            table.set_count(kind, int(count) + 1);
                            return unsigned(table.count(kind));
                        },
                        "after getting feature count response, save it");
            },
            name);
}

future<unsigned> Device::feature_count_async(int kind) {
    // VLP counts through the 0103 feature set, every other specific kind through 0001.
    if (kind == Feature::kProtocolVlp) {
        return count_with_feature_set<IFeature0103FeatureSet>(
            kind, "after getting IFeature0103FeatureSet, use it to get feature count");
    }
    if (kind != Feature::kAllKinds) {
        return count_with_feature_set<IFeature0001FeatureSet>(
            kind, "after getting IFeature0001FeatureSet, use it to get feature count");
    }
    std::weak_ptr<Device> weak = weak_from_this();
    return device_executor().async(
        [weak]() -> future<unsigned> {
            auto device = lock_or_throw(weak);
            return device->probe_protocols(Feature::kAllKinds)
                .via(device->device_executor())
                .then(
                    [weak](future<void> probe) {
                        probe.get();
                        auto device = lock_or_throw(weak);
                        // Each protocol is counted in turn; previous.get() stops the chain at the
                        // first failure, and the answer is the table's total over all protocols.
                        return chain_each(
                                   device->device_executor(), make_ready_future(0u),
                                   device->feature_table_.protocols(),
                                   [weak](future<unsigned> previous, int k) {
                                       previous.get();
                                       return lock_or_throw(weak)->feature_count_async(k);
                                   },
                                   "get feature count for next protocol")
                            .via(device->device_executor())
                            .then(
                                [weak](future<unsigned> previous) {
                                    previous.get();
                                    return unsigned(
                                        lock_or_throw(weak)->feature_table_.total_count());
                                },
                                "return total feature count");
                    },
                    "feature count accumulation");
        },
        "feature_count_async");
}

future<std::vector<FeaturePtr>> Device::features_async() {
    std::weak_ptr<Device> weak = weak_from_this();
    return device_executor().async(
        [weak]() -> future<std::vector<FeaturePtr>> {
            auto device = lock_or_throw(weak);
            // A complete table is listed without any request.
            if (device->feature_table_.complete()) {
                return make_ready_future(device->known_features());
            }
            return device->feature_count_async(Feature::kAllKinds)
                .via(device->device_executor())
                .then(
                    [weak](future<unsigned> counted) {
                        const unsigned count = counted.get();
                        // Numbers 0 and 1 (the first kind's root and feature set)
                        // are known once the count is.
                        std::vector<unsigned> numbers;
                        // With a total count of 5 the chain fetches global indices 2, 3 and 4, one
                        // after another; a failure at one index ends the chain through
                        // previous.get().
                        for (unsigned i = 2; i < count; ++i) {
                            numbers.push_back(i);
                        }
                        return chain_each(
                            lock_or_throw(weak)->device_executor(), make_ready_future(), numbers,
                            [weak](future<void> previous, unsigned i) {
                                previous.get();
                                return lock_or_throw(weak)
                                    ->feature_by_index_async(i, Feature::kAllKinds)
                                    .via(immediate_executor())
                                    .then([](future<FeaturePtr> f) { f.get(); },
                                          "ignore feature pointer");
                            },
                            "get next feature");
                    },
                    "build feature request chain")
                .via(device->device_executor())
                .then(
                    [weak](future<void> done) {
                        done.get();
                        auto device = lock_or_throw(weak);
                        // A listing the table cannot complete is a failure, never
                        // an empty list that looks like a device without features.
                        if (!device->feature_table_.complete()) {
                            throw PortixExceptionFailure("feature listing incomplete");
                        }
                        return device->known_features();
                    },
                    "return found features");
        },
        "features_async");
}

std::vector<FeaturePtr> Device::known_features() {
    auto features = feature_table_.combined_features();
    // An empty listing sets the last error code to Success before the empty vector is returned.
    if (features.empty()) {
        set_last_error_code(ErrorCode::Success);
    }
    return features;
}

// Each of these blocks the caller through sync_get until its asynchronous form has finished.
FeaturePtr Device::feature_by_id(unsigned feature_id, int kind) {
    return sync_get(feature_by_id_async(feature_id, kind));
}

FeaturePtr Device::feature_by_index(unsigned feature_index, int kind) {
    return sync_get(feature_by_index_async(feature_index, kind));
}

unsigned Device::feature_count(int kind) {
    return sync_get(feature_count_async(kind));
}

std::vector<FeaturePtr> Device::features() {
    return sync_get(features_async());
}

} // namespace portix
