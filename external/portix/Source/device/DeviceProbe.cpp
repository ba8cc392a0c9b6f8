// The protocol probe: which protocol kinds the device speaks, each with its
// root feature, and the firmware-information step that follows.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/executor_error.hpp"
#include "device/DiscoverySteps.hpp"
#include "features/discovery/interfaces/IFeature0003FirmwareInfo.hpp"
#include "features/discovery/interfaces/IFeature0102Root.hpp"
#include "features/framework/Feature.hpp"
#include "features/framework/IFeature0000Root.hpp"
#include "features/power_lighting/interfaces/IFeature1D4BWirelessStatus.hpp"

namespace portix {

// Resolves once the device's protocols are known. On a loaded table it only checks the requested
// kind, or reruns the firmware step once after a failed subscription; a probe already running is
// joined; otherwise the kinds come from the transport's report lengths and are probed one after
// another.
future<void> Device::probe_protocols(int kind) {
    if (feature_table_.loaded()) {
        const auto kinds = feature_table_.protocols();
        // kAllKinds accepts any non-empty set of protocols.
        if (kinds.empty() || (kind != Feature::kAllKinds && kinds.count(kind) == 0)) {
            return make_exceptional_future<void>(PortixExceptionNotVxp20());
        }
        if (reload_fwinfo_and_1d4b_) {
            reload_fwinfo_and_1d4b_ = false;
            return load_fwinfo_and_1d4b();
        }
        return make_ready_future();
    }
    // Concurrent callers share one probe; the continuation turns the shared result back into a
    // plain future and rethrows its failure.
    if (probe_in_progress_.valid()) {
        auto running = probe_in_progress_;
        return running.via(device_executor())
            .then([](future<void> done) { done.get(); }, "protocol probe unshare future");
    }
    feature_table_.clear();
    std::set<int> kinds;
    // Report kind 1 maps to Arbalest when protocol_family_ is 2 and to VXP 2.0 otherwise, kinds 2
    // and 3 to VLP; the recorded size subtracts 3 or 4 header bytes, so a 20-byte kind 1 report
    // records 17.
    for (const auto& [report_kind, size] : transport_->report_lengths()) {
        if (report_kind == 1) {
            const int protocol =
                protocol_family_ == 2 ? Feature::kProtocolArbalest : Feature::kProtocolVxp20;
            report_kinds_.record(report_kind, protocol, size - 3);
            kinds.insert(protocol);
        } else if (report_kind == 2 || report_kind == 3) {
            report_kinds_.record(report_kind, Feature::kProtocolVlp, size - 4);
            kinds.insert(Feature::kProtocolVlp);
        }
    }
    std::weak_ptr<Device> weak = weak_from_this();
    // Each step calls previous.get first, which rethrows, so after a failure no later protocol is
    // probed and the chain fails.
    auto probed = chain_each(
        device_executor(), make_ready_future(), kinds,
        [weak](future<void> previous, int protocol) {
            previous.get();
            return lock_or_throw(weak)->probe_protocol(protocol);
        },
        "probe protocol");
    // The shared future is cleared before the outcome is read, so a failed probe lets the next
    // call start afresh; the table is marked loaded only on success, and a probe that found no
    // protocol fails with NotVxp20.
    probe_in_progress_ = probed.via(device_executor())
                             .then(
                                 [weak](future<void> outcome) {
                                     auto device = lock_or_throw(weak);
                                     device->probe_in_progress_ = shared_future<void>();
                                     outcome.get();
                                     device->feature_table_.set_loaded();
                                     if (device->feature_table_.protocols().empty()) {
                                         throw PortixExceptionNotVxp20();
                                     }
                                     device->retry_.ask_ping_all();
                                 },
                                 "probe complete")
                             .share();
    auto complete = probe_in_progress_;
    return complete.via(device_executor())
        .then(
            [weak](future<void> outcome) -> future<void> {
                outcome.get();
                auto device = lock_or_throw(weak);
                // Only a device that answered as VXP 2.0 gets the firmware-information and
                // wireless-status step.
                if (device->feature_table_.protocols().count(Feature::kProtocolVxp20) != 0) {
                    return device->load_fwinfo_and_1d4b();
                }
                return make_ready_future();
            },
            "load fwinfo and 1D4b");
}

// Probes one protocol through its root feature and records it only when the device answers as
// expected; a failed request leaves the table unchanged and fails the returned future.
future<void> Device::probe_protocol(int kind) {
    auto self = shared_from_this();
    std::weak_ptr<Device> weak = self;
    const bool vlp = kind == Feature::kProtocolVlp;
    auto root = Feature::create(vlp ? 0x0102 : 0x0000, 0, std::weak_ptr<IDevice>(self), kind);
    if (!root) {
        throw PortixExceptionFailure("probe_protocol cannot create root feature");
    }
    const char* const wrong_root = "load_feature_root cannot cast root feature";
    if (vlp) {
        return cast_or_fail<IFeature0102Root>(root, wrong_root)
            ->ProtocolCapabilities()
            .via(device_executor())
            .then(
                [weak, root](future<IFeature0102Root::ProtocolCapabilitiesResponse> reply) {
                    reply.get();
                    auto device = lock_or_throw(weak);
                    device->feature_table_.insert(0, 0x0102, root, Feature::kProtocolVlp);
                    device->feature_table_.add_protocol(Feature::kProtocolVlp);
                },
                "process VLP ProtocolCapabilities results");
    }
    auto vxp_root = cast_or_fail<IFeature0000Root>(root, wrong_root);
    if (kind == Feature::kProtocolArbalest) {
        // Arbalest devices need no request to be recognised.
        feature_table_.insert(0, 0x0000, root, kind);
        feature_table_.add_protocol(kind);
        return make_ready_future();
    }
    return vxp_root->TargetSw()
        .via(device_executor())
        .then(
            [weak, root](future<IFeature0000Root::TargetSwResponse> reply) {
                // An invalid-subid answer records VXP 1.0 without a root feature; any other
                // TargetSw failure propagates and records nothing.
                auto device = lock_or_throw(weak);
                try {
                    reply.get();
                } catch (const PortixExceptionVxp10InvalidSubid&) {
                    // The device answered in VXP 1.0: it has no features.
                    device->feature_table_.add_protocol(Feature::kProtocolVxp10);
                    return;
                }
                device->feature_table_.insert(0, 0x0000, root, Feature::kProtocolVxp20);
                device->feature_table_.add_protocol(Feature::kProtocolVxp20);
            },
            "process TargetSw results (VXP1 vs VXP2)");
}

// Three chained steps: read the firmware text, subscribe to wireless status behind a receiver,
// then decide whether to retry at the next probe. Failures of the first step are dropped before
// the second, so the subscription is tried even without firmware information.
future<void> Device::load_fwinfo_and_1d4b() {
    using FirmwareInfo = std::shared_ptr<IFeature0003FirmwareInfo>;
    using FwInfoString = IFeature0003FirmwareInfo::GetFwInfoStringResponse;
    std::weak_ptr<Device> weak = weak_from_this();
    return feature_async<IFeature0003FirmwareInfo>(Feature::kAllKinds)
        .via(device_executor())
        .then(
            [weak](future<FirmwareInfo> lookup) -> future<void> {
                FirmwareInfo info;
                try {
                    info = lookup.get();
                } catch (const PortixException& e) {
                    set_last_error_from_exception(e);
                } catch (...) {
                    // No firmware-information feature, whatever the reason;
                    // decided below.
                }
                auto device = lock_or_throw(weak);
                // was_empty tells the later steps whether a firmware text was already known, and
                // so whether a failure is fatal or only arms the check against the known text.
                const bool was_empty = device->firmware_.text().empty();
                if (!info) {
                    // Without the feature and without a known text the step fails with the last
                    // error; with a known text the check is armed instead.
                    if (was_empty) {
                        return make_exceptional_future<void>(last_error_exception_ptr());
                    }
                    device->arm_firmware_check();
                    return make_ready_future();
                }
                return info->GetFwInfoString()
                    .via(device->device_executor())
                    .then(
                        [weak, was_empty](future<FwInfoString> reply) {
                            lock_or_throw(weak)->record_firmware_info(std::move(reply), was_empty);
                        },
                        "process fwinfo");
            },
            "GetFwInfoString")
        .via(device_executor())
        .then(
            [weak](future<void> outcome) -> future<void> {
                // The firmware-information step never fails the probe.
                try {
                    outcome.get();
                } catch (...) {
                    // Deliberately dropped: see above.
                }
                // Only a device behind a receiver reports its wireless link.
                auto device = lock_or_throw(weak);
                if (device->connection_type_ != 1) {
                    return make_ready_future();
                }
                using WirelessStatus = std::shared_ptr<IFeature1D4BWirelessStatus>;
                return device->feature_async<IFeature1D4BWirelessStatus>(Feature::kAllKinds)
                    .via(device->device_executor())
                    .then(
                        [weak](future<WirelessStatus> found) {
                            auto device = lock_or_throw(weak);
                            device->Subscriber<IIFeature1D4BWirelessStatus::Report>::subscribe(
                                found.get(), device->device_executor());
                        },
                        "subscribe to 1d4b");
            },
            "get 1d4b feature")
        .via(device_executor())
        .then(
            [weak](future<void> subscribed) {
                // A device without the feature needs nothing; any other
                // failure is tried again at the next probe.
                try {
                    subscribed.get();
                    return;
                } catch (const PortixExceptionFeatureNotPresent&) {
                    return;
                } catch (const PortixException& e) {
                    set_last_error_from_exception(e);
                } catch (...) {
                    // Tried again at the next probe, as below.
                }
                // The flag makes the next probe_protocols on a loaded table rerun this whole step
                // once.
                if (auto device = weak.lock()) {
                    device->reload_fwinfo_and_1d4b_ = true;
                }
            },
            "subscribe to 1d4b");
}

// Stores a firmware reply. was_empty is true when no firmware text was known: then a failed read
// fails the probe; otherwise the failure only arms the check, so the next request compares against
// the text kept so far.
void Device::record_firmware_info(future<IFeature0003FirmwareInfo::GetFwInfoStringResponse> reply,
                                  bool was_empty) {
    IFeature0003FirmwareInfo::GetFwInfoStringResponse r;
    try {
        r = reply.get();
    } catch (const PortixException& e) {
        if (was_empty) {
            set_last_error_from_exception(e);
            throw;
        }
        arm_firmware_check();
        return;
    } catch (const executor_error&) {
        if (was_empty) {
            throw;
        }
        arm_firmware_check();
        return;
    }
    firmware_.record_reply({int(r.featureIndex), int(r.featureVersion), int(r.entityIndex)}, r.text,
                           was_empty);
    // A first read only records; no check is armed and no request is sent.
    if (was_empty) {
        return;
    }
    // A known firmware: check at the next request that it is still the same.
    arm_firmware_check();
    // The empty request is that next request, sent at once while connected; its result is
    // discarded on the immediate executor.
    if (connected_) {
        request_async({}, 0, {}, {}, 0, 0)
            .via(immediate_executor())
            .then(
                [](future<std::vector<Byte>> done) {
                    try {
                        done.get();
                    } catch (...) {
                        // The empty request only triggers the check; its outcome tells nothing.
                    }
                },
                "ignore fwcheck flush data")
            .ignore();
    }
}

} // namespace portix
