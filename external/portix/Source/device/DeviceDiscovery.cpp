// Protocol probe and feature discovery.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/executor_error.hpp"
#include "features/Feature.hpp"
#include "features/IFeature0000Root.hpp"
#include "features/IFeature0001FeatureSet.hpp"
#include "features/IFeature0003FirmwareInfo.hpp"
#include "features/IFeature0102Root.hpp"
#include "features/IFeature0103FeatureSet.hpp"

namespace portix {

namespace {

using FeaturePtr = std::shared_ptr<IFeature>;

std::shared_ptr<Device> lock_device(const std::weak_ptr<Device>& weak) {
    auto device = weak.lock();
    if (!device) {
        throw std::bad_weak_ptr();
    }
    return device;
}

future<FeaturePtr> not_present() {
    return make_exceptional_future<FeaturePtr>(PortixExceptionFeatureNotPresent());
}

void copy_attributes(const FeaturePtr& feature, bool bit7, bool bit6, bool bit5, bool bit4,
                     std::uint32_t version, std::uint32_t value) {
    if (auto f = std::dynamic_pointer_cast<Feature>(feature)) {
        f->set_type_bits(bit7, bit6, bit5, bit4);
        f->set_version(int(version));
        f->set_feature_value(value);
    }
}

} // namespace

future<void> Device::probe_protocols(int kind) {
    if (feature_table_.loaded()) {
        const auto kinds = feature_table_.protocols();
        if (kinds.empty() || (kind != 1 && kinds.count(kind) == 0)) {
            return make_exceptional_future<void>(PortixExceptionNotVxp20());
        }
        if (reload_fwinfo_and_1d4b_) {
            reload_fwinfo_and_1d4b_ = false;
            return load_fwinfo_and_1d4b();
        }
        return make_ready_future();
    }
    if (probe_in_progress_.valid()) {
        auto running = probe_in_progress_;
        running.via(device_executor());
        return running.then([](future<void> done) { done.get(); }, "protocol probe unshare future");
    }
    feature_table_.clear();
    std::set<int> kinds;
    {
        std::lock_guard lock(report_kind_mutex_);
        for (const auto& [report_kind, size] : transport_->report_lengths()) {
            int protocol = 0;
            int capacity = 0;
            if (report_kind == 1) {
                protocol = protocol_family_ == 2 ? 4 : 3;
                capacity = size - 3;
            } else if (report_kind == 2 || report_kind == 3) {
                protocol = 5;
                capacity = size - 4;
            } else {
                continue;
            }
            report_kind_protocol_[report_kind] = protocol;
            report_kind_capacity_[report_kind] = capacity;
            kinds.insert(protocol);
        }
    }
    std::weak_ptr<Device> weak = weak_from_this();
    future<void> chain = make_ready_future();
    for (const int protocol : kinds) {
        chain.via(device_executor());
        chain = chain.then(
            [weak, protocol](future<void> previous) {
                previous.get();
                return lock_device(weak)->probe_protocol(protocol);
            },
            "probe protocol");
    }
    chain.via(device_executor());
    auto complete = chain.then(
        [weak](future<void> outcome) {
            auto device = lock_device(weak);
            device->probe_in_progress_ = shared_future<void>();
            outcome.get();
            device->feature_table_.set_loaded();
            if (device->feature_table_.protocols().empty()) {
                throw PortixExceptionNotVxp20();
            }
            device->ping_before_next_attempt_[0].store(true);
            device->ping_before_next_attempt_[1].store(true);
        },
        "probe complete");
    probe_in_progress_ = complete.share();
    auto probed = probe_in_progress_;
    probed.via(device_executor());
    return probed.then(
        [weak](future<void> outcome) -> future<void> {
            outcome.get();
            auto device = lock_device(weak);
            if (device->feature_table_.protocols().count(3) != 0) {
                return device->load_fwinfo_and_1d4b();
            }
            return make_ready_future();
        },
        "load fwinfo and 1D4b");
}

future<void> Device::probe_protocol(int kind) {
    auto self = shared_from_this();
    std::weak_ptr<Device> weak = self;
    const unsigned root_id = kind == 5 ? 0x0102 : 0x0000;
    auto root = Feature::create(int(root_id), 0, std::weak_ptr<IDevice>(self), kind);
    if (!root) {
        throw PortixExceptionFailure("probe_protocol cannot create root feature");
    }
    if (kind == 5) {
        auto vlp_root = std::dynamic_pointer_cast<IFeature0102Root>(root);
        if (!vlp_root) {
            throw PortixExceptionFailure("load_feature_root cannot cast root feature");
        }
        auto capabilities = vlp_root->ProtocolCapabilities();
        capabilities.via(device_executor());
        return capabilities.then(
            [weak, root](future<IFeature0102Root::ProtocolCapabilitiesResponse> reply) {
                reply.get();
                auto device = lock_device(weak);
                device->feature_table_.insert(0, 0x0102, root, 5);
                device->feature_table_.add_protocol(5);
            },
            "process VLP ProtocolCapabilities results");
    }
    auto vxp_root = std::dynamic_pointer_cast<IFeature0000Root>(root);
    if (!vxp_root) {
        throw PortixExceptionFailure("load_feature_root cannot cast root feature");
    }
    if (kind == 4) {
        feature_table_.insert(0, 0x0000, root, 4);
        feature_table_.add_protocol(4);
        return make_ready_future();
    }
    auto target = vxp_root->TargetSw();
    target.via(device_executor());
    return target.then(
        [weak, root](future<IFeature0000Root::TargetSwResponse> reply) {
            auto device = lock_device(weak);
            try {
                reply.get();
            } catch (const PortixExceptionVxp10InvalidSubid&) {
                // The device answered in VXP 1.0: it has no features.
                device->feature_table_.add_protocol(2);
                return;
            }
            device->feature_table_.insert(0, 0x0000, root, 3);
            device->feature_table_.add_protocol(3);
        },
        "process TargetSw results (VXP1 vs VXP2)");
}

future<void> Device::load_fwinfo_and_1d4b() {
    std::weak_ptr<Device> weak = weak_from_this();
    auto found = feature_async<IFeature0003FirmwareInfo>(1);
    found.via(device_executor());
    auto step = found.then(
        [weak](future<std::shared_ptr<IFeature0003FirmwareInfo>> lookup) -> future<void> {
            std::shared_ptr<IFeature0003FirmwareInfo> info;
            try {
                info = lookup.get();
            } catch (const PortixException& e) {
                set_last_error_from_exception(e);
            } catch (...) {
            }
            auto device = lock_device(weak);
            bool was_empty = false;
            {
                std::lock_guard lock(device->device_info_mutex_);
                was_empty = device->firmware_string_.empty();
            }
            if (!info) {
                if (was_empty) {
                    return make_exceptional_future<void>(last_error_exception_ptr());
                }
                device->arm_firmware_check();
                return make_ready_future();
            }
            auto text = info->GetFwInfoString();
            text.via(device->device_executor());
            return text.then(
                [weak, was_empty](future<IFeature0003FirmwareInfo::GetFwInfoStringResponse> reply) {
                    auto device = lock_device(weak);
                    IFeature0003FirmwareInfo::GetFwInfoStringResponse r;
                    try {
                        r = reply.get();
                    } catch (const PortixException& e) {
                        if (was_empty) {
                            set_last_error_from_exception(e);
                            throw;
                        }
                        device->arm_firmware_check();
                        return;
                    } catch (const executor_error&) {
                        if (was_empty) {
                            throw;
                        }
                        device->arm_firmware_check();
                        return;
                    }
                    {
                        std::lock_guard lock(device->device_info_mutex_);
                        device->fwinfo_index_ = r.featureIndex;
                        device->fwinfo_version_ = r.featureVersion;
                        device->fwinfo_entity_ = r.entityIndex;
                        if (was_empty) {
                            device->firmware_string_ = r.text;
                        }
                    }
                    if (!was_empty) {
                        device->arm_firmware_check();
                        if (device->connected_) {
                            auto flush = device->request_async({}, 0, {}, {}, 0, 0);
                            flush.via(immediate_executor());
                            flush
                                .then(
                                    [](future<std::vector<Byte>> done) {
                                        try {
                                            done.get();
                                        } catch (...) {
                                        }
                                    },
                                    "ignore fwcheck flush data")
                                .ignore();
                        }
                    }
                },
                "process fwinfo");
        },
        "GetFwInfoString");
    step.via(device_executor());
    return step.then(
        [](future<void> outcome) {
            // The firmware-information step never fails the probe. The
            // wireless-status feature (0x1D4B) of devices behind a receiver is
            // not part of the library yet, so there is nothing to subscribe.
            try {
                outcome.get();
            } catch (...) {
            }
        },
        "get 1d4b feature");
}

future<FeaturePtr> Device::feature_by_id_async(unsigned feature_id, int kind) {
    std::weak_ptr<Device> weak = weak_from_this();
    return device_executor().async(
        [weak, feature_id, kind]() -> future<FeaturePtr> {
            auto device = lock_device(weak);
            auto [found, feature] = device->feature_table_.by_id(feature_id, kind);
            if (feature) {
                return make_ready_future(std::move(feature));
            }
            if (found || device->feature_table_.complete()) {
                return not_present();
            }
            auto loaded = device->load_feature_by_id(feature_id, 1, kind);
            loaded.via(immediate_executor());
            return loaded.then([](future<FeaturePtr> f) { return f.get(); }, "log loaded feature");
        },
        "feature_by_id_async");
}

future<FeaturePtr> Device::load_feature_by_id(unsigned id, int cache_mode, int kind) {
    std::weak_ptr<Device> weak = weak_from_this();
    auto probed = probe_protocols(kind);
    probed.via(device_executor());
    return probed.then(
        [weak, id, cache_mode, kind](future<void> probe) -> future<FeaturePtr> {
            auto device = lock_device(weak);
            auto& table = device->feature_table_;
            if (kind == 1) {
                probe.get();
                future<FeaturePtr> chain = not_present();
                for (const int k : table.protocols()) {
                    chain.via(device->device_executor());
                    chain = chain.then(
                        [weak, id, cache_mode,
                         k](future<FeaturePtr> previous) -> future<FeaturePtr> {
                            try {
                                return make_ready_future(previous.get());
                            } catch (...) {
                                return lock_device(weak)->load_feature_by_id(id, cache_mode, k);
                            }
                        },
                        "load feature from next protocol");
                }
                return chain;
            }
            auto [found, feature] = table.by_id(id, kind);
            if (feature) {
                return make_ready_future(std::move(feature));
            }
            if (found) {
                return not_present();
            }
            probe.get();
            if (!table.has_feature_protocol()) {
                throw PortixExceptionFwVersionChanged();
            }
            auto root = table.by_index(0, kind);
            if (!root) {
                throw PortixExceptionFailure("load_feature root feature missing");
            }
            if (id == (kind == 5 ? 0x0102u : 0x0000u)) {
                return make_ready_future(std::move(root));
            }
            auto make = [weak, id, kind](std::uint32_t index, bool bit7, bool bit6, bool bit5,
                                         bool bit4, std::uint32_t version,
                                         std::uint32_t value) -> FeaturePtr {
                auto device = lock_device(weak);
                if (index == 0) {
                    device->feature_table_.mark_absent(id, kind);
                    throw PortixExceptionFeatureNotPresent();
                }
                auto created =
                    Feature::create(int(id), int(index), std::weak_ptr<IDevice>(device), kind);
                if (!created) {
                    throw PortixExceptionFeatureNotPresent();
                }
                copy_attributes(created, bit7, bit6, bit5, bit4, version, value);
                return device->feature_table_.insert(index, id, created, kind);
            };
            if (kind == 5) {
                auto vlp_root = std::dynamic_pointer_cast<IFeature0102Root>(root);
                if (!vlp_root) {
                    throw PortixExceptionFailure("load_feature cannot cast root feature");
                }
                auto reply = vlp_root->GetFeature(std::uint16_t(id), cache_mode);
                reply.via(device->device_executor());
                return reply.then(
                    [make](future<IFeature0102Root::GetFeatureResponse> f) {
                        const auto r = f.get();
                        return make(r.featureIndex, false, r.typeBit6, false, false, r.version,
                                    r.featureValue);
                    },
                    "use index of feature-by-id to create feature");
            }
            auto vxp_root = std::dynamic_pointer_cast<IFeature0000Root>(root);
            if (!vxp_root) {
                throw PortixExceptionFailure("load_feature cannot cast root feature");
            }
            auto reply = vxp_root->GetFeature(std::uint16_t(id), cache_mode);
            reply.via(device->device_executor());
            return reply.then(
                [make](future<IFeature0000Root::GetFeatureResponse> f) {
                    const auto r = f.get();
                    return make(r.featureIndex, r.typeBit7, r.typeBit6, r.typeBit5, r.typeBit4,
                                r.version, 0);
                },
                "use index of feature-by-id to create feature");
        },
        "use feature 0 to get index of feature by id");
}

future<FeaturePtr> Device::feature_by_index_async(unsigned feature_index, int kind) {
    if (auto feature = feature_table_.by_index(feature_index, kind)) {
        return make_ready_future(std::move(feature));
    }
    if (feature_table_.complete()) {
        return not_present();
    }
    return load_feature_by_index(feature_index, kind);
}

future<FeaturePtr> Device::load_feature_by_index(unsigned index, int kind) {
    std::weak_ptr<Device> weak = weak_from_this();
    auto counted = feature_count_async(kind);
    counted.via(device_executor());
    return counted.then(
        [weak, index, kind](future<unsigned> count) -> future<FeaturePtr> {
            count.get();
            auto device = lock_device(weak);
            auto& table = device->feature_table_;
            if (kind == 1) {
                for (const int k : table.protocols()) {
                    const auto [first, end] = table.index_range(k);
                    if (int(index) >= first && int(index) < end) {
                        return device->load_feature_by_index(index - unsigned(first), k);
                    }
                }
                return not_present();
            }
            if (int(index) >= table.count(kind)) {
                return not_present();
            }
            if (auto feature = table.by_index(index, kind)) {
                return make_ready_future(std::move(feature));
            }
            auto save = [weak, index, kind](std::uint32_t id, bool bit7, bool bit6, bool bit5,
                                            bool bit4, std::uint32_t version,
                                            std::uint32_t value) -> FeaturePtr {
                auto device = lock_device(weak);
                auto created =
                    Feature::create(int(id), int(index), std::weak_ptr<IDevice>(device), kind);
                if (!created) {
                    throw PortixExceptionFeatureNotPresent();
                }
                copy_attributes(created, bit7, bit6, bit5, bit4, version, value);
                return device->feature_table_.insert(index, id, created, kind);
            };
            const auto set = table.by_id(kind == 5 ? 0x0103 : 0x0001, kind).second;
            if (kind == 5) {
                auto vlp_set = std::dynamic_pointer_cast<IFeature0103FeatureSet>(set);
                if (!vlp_set) {
                    throw PortixExceptionFailure("cannot cast existing featureSet feature");
                }
                auto reply = vlp_set->GetFeatureId(int(index));
                reply.via(device->device_executor());
                return reply.then(
                    [weak, index, kind,
                     save](future<IFeature0103FeatureSet::GetFeatureIdResponse> f) {
                        if (auto filed = lock_device(weak)->feature_table_.by_index(index, kind)) {
                            return filed;
                        }
                        const auto r = f.get();
                        return save(r.featureId, false, r.typeBit6, false, false, r.version,
                                    r.featureValue);
                    },
                    "after getting desired feature, save it");
            }
            auto vxp_set = std::dynamic_pointer_cast<IFeature0001FeatureSet>(set);
            if (!vxp_set) {
                throw PortixExceptionFailure("cannot cast existing featureSet feature");
            }
            auto reply = vxp_set->GetFeatureId(int(index));
            reply.via(device->device_executor());
            return reply.then(
                [weak, index, kind, save](future<IFeature0001FeatureSet::GetFeatureIdResponse> f) {
                    if (auto filed = lock_device(weak)->feature_table_.by_index(index, kind)) {
                        return filed;
                    }
                    const auto r = f.get();
                    return save(r.featureId, r.typeBit7, r.typeBit6, r.typeBit5, r.typeBit4,
                                r.version, 0);
                },
                "after getting desired feature, save it");
        },
        "after verifying feature count, see if desired feature is in range and get it");
}

future<FeaturePtr> Device::feature_by_type_async(const std::type_info& type, int kind) {
    std::weak_ptr<Device> weak = weak_from_this();
    const std::type_info* wanted = &type;
    return device_executor().async(
        [weak, wanted, kind]() -> future<FeaturePtr> {
            auto device = lock_device(weak);
            if (kind != 1) {
                const unsigned id = Feature::feature_id_for_type(kind, *wanted);
                return device->feature_by_id_async(id, kind);
            }
            auto probed = device->probe_protocols(1);
            probed.via(device->device_executor());
            return probed.then(
                [weak, wanted](future<void> probe) -> future<FeaturePtr> {
                    probe.get();
                    auto device = lock_device(weak);
                    future<FeaturePtr> chain = not_present();
                    for (const int k : device->feature_table_.protocols()) {
                        chain.via(device->device_executor());
                        chain = chain.then(
                            [weak, wanted, k](future<FeaturePtr> previous) -> future<FeaturePtr> {
                                try {
                                    return make_ready_future(previous.get());
                                } catch (...) {
                                    return lock_device(weak)->feature_by_type_async(*wanted, k);
                                }
                            },
                            "get feature by type from next protocol");
                    }
                    return chain;
                },
                "feature by type search");
        },
        "feature_by_id_async");
}

// Asks the feature-set feature of one protocol kind for its count and hands
// the answer to `save`; VXP/Arbalest and VLP differ only in the feature type.
template <class FeatureSet, class Save>
future<unsigned> Device::count_with_feature_set(int kind, Save save, const char* name) {
    std::weak_ptr<Device> weak = weak_from_this();
    auto found = feature_async<FeatureSet>(kind);
    found.via(device_executor());
    return found.then(
        [weak, save](future<std::shared_ptr<FeatureSet>> lookup) {
            auto reply = lookup.get()->GetCount();
            reply.via(lock_device(weak)->device_executor());
            return reply.then(
                [save](future<typename FeatureSet::GetCountResponse> f) {
                    return save(f.get().count);
                },
                "after getting feature count response, save it");
        },
        name);
}

future<unsigned> Device::feature_count_async(int kind) {
    std::weak_ptr<Device> weak = weak_from_this();
    if (kind == 1) {
        return device_executor().async(
            [weak]() -> future<unsigned> {
                auto device = lock_device(weak);
                auto probed = device->probe_protocols(1);
                probed.via(device->device_executor());
                return probed.then(
                    [weak](future<void> probe) -> future<unsigned> {
                        probe.get();
                        auto device = lock_device(weak);
                        future<unsigned> chain = make_ready_future(0u);
                        for (const int k : device->feature_table_.protocols()) {
                            chain.via(device->device_executor());
                            chain = chain.then(
                                [weak, k](future<unsigned> previous) {
                                    previous.get();
                                    return lock_device(weak)->feature_count_async(k);
                                },
                                "get feature count for next protocol");
                        }
                        chain.via(device->device_executor());
                        return chain.then(
                            [weak](future<unsigned> previous) {
                                previous.get();
                                return unsigned(lock_device(weak)->feature_table_.total_count());
                            },
                            "return total feature count");
                    },
                    "feature count accumulation");
            },
            "feature_count_async");
    }
    auto save = [weak, kind](std::uint32_t count) {
        auto device = lock_device(weak);
        device->feature_table_.set_count(kind, int(count) + 1);
        return unsigned(device->feature_table_.count(kind));
    };
    if (kind == 5) {
        return count_with_feature_set<IFeature0103FeatureSet>(
            kind, save, "after getting IFeature0103FeatureSet, use it to get feature count");
    }
    return count_with_feature_set<IFeature0001FeatureSet>(
        kind, save, "after getting IFeature0001FeatureSet, use it to get feature count");
}

future<std::vector<FeaturePtr>> Device::features_async() {
    std::weak_ptr<Device> weak = weak_from_this();
    return device_executor().async(
        [weak]() -> future<std::vector<FeaturePtr>> {
            auto device = lock_device(weak);
            if (device->feature_table_.complete()) {
                return make_ready_future(device->known_features());
            }
            auto total = device->feature_count_async(1);
            total.via(device->device_executor());
            auto listed = total.then(
                [weak](future<unsigned> counted) {
                    const unsigned count = counted.get();
                    auto device = lock_device(weak);
                    future<void> chain = make_ready_future();
                    for (unsigned i = 2; i < count; ++i) {
                        chain.via(device->device_executor());
                        chain = chain.then(
                            [weak, i](future<void> previous) {
                                previous.get();
                                auto next = lock_device(weak)->feature_by_index_async(i, 1);
                                next.via(immediate_executor());
                                return next.then([](future<FeaturePtr> f) { f.get(); },
                                                 "ignore feature pointer");
                            },
                            "get next feature");
                    }
                    return chain;
                },
                "build feature request chain");
            listed.via(device->device_executor());
            return listed.then(
                [weak](future<void> done) {
                    done.get();
                    auto device = lock_device(weak);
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
    if (features.empty()) {
        set_last_error_code(ErrorCode::Success);
    }
    return features;
}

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
