// The configuration cookie: activation, examination, deactivation, shut-down.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/executor_error.hpp"
#include "device/interfaces/IPairedTransport.hpp"
#include "features/device_info/interfaces/IFeature0020ConfigChange.hpp"
#include "features/framework/Feature.hpp"
#include "features/input/interfaces/IFeature2121HiResWheel.hpp"
#include "features/input/interfaces/IFeature2130RatchetWheel.hpp"

namespace portix {

namespace {

using ConfigFeature = std::shared_ptr<IFeature0020ConfigChange>;

// Turns an expired weak pointer into PortixExceptionDeviceRemoved, so a continuation that outlives
// the device fails its future instead of touching a destroyed object.
std::shared_ptr<Device> lock_or_removed(const std::weak_ptr<Device>& weak) {
    auto device = weak.lock();
    if (!device) {
        throw PortixExceptionDeviceRemoved();
    }
    return device;
}

// Waits for a step whose failure does not stop the steps after it.
void ignore_outcome(future<void> done) {
    // get() rethrows the step's exception; swallowing it here lets deactivate go on to the next
    // reset.
    try {
        done.get();
    } catch (...) {
    }
}

} // namespace

bool Device::has_configuration() {
    // With configuration handling off, this reports no configuration whatever the cookie holds,
    // and the async paths below turn into ready futures.
    if (!configuration_handling_) {
        return false;
    }
    return cookie_.has_configuration();
}

bool Device::set_configured(std::shared_ptr<IFeature> feature) {
    // Blocks the caller until the whole claim chain has finished; the result is whatever sync_get
    // makes of that future.
    return sync_get(set_configured_async(std::move(feature)));
}

future<void> Device::set_configured_async(std::shared_ptr<IFeature> feature) {
    if (!configuration_handling_) {
        return make_ready_future();
    }
    std::weak_ptr<Device> weak = weak_from_this();
    // The job is queued on the device executor and holds only a weak pointer, so a pending claim
    // does not keep a removed device alive.
    return device_executor().async(
        [weak, feature]() -> future<void> {
            auto device = lock_or_removed(weak);
            // Once shut-down has begun, new claims resolve successfully without touching the
            // device or recording the feature.
            if (device->shutting_down_.load()) {
                return make_ready_future();
            }
            future<void> chain = make_ready_future();
            // Only a claim made while no configuration is held sets the receiver SP bit and writes
            // a new cookie; later claims just add their feature.
            if (!device->has_configuration()) {
                chain = device->claim_receiver_sp_bit();
                chain.via(device->device_executor());
                chain = chain.then(
                    [weak](future<void> done) {
                        // Rethrows a failure to set the SP bit, so no cookie is written for a
                        // receiver that refused it.
                        done.get();
                        return lock_or_removed(weak)->claim_with_new_cookie();
                    },
                    "get feature 00020");
            }
            return chain.via(device->device_executor())
                .then(
                    [weak, feature](future<void> done) {
                        // If the claim failed, this rethrows before the feature is recorded or any
                        // ConfigChange event goes out.
                        done.get();
                        auto device = lock_or_removed(weak);
                        device->cookie_.add_configured(feature);
                        // The cookie was just written by this device, so it counts as verified.
                        device->cookie_.set_unverified(false);
                        device->Producer<IIDevice::ConfigChange>::notify(
                            [](IIDevice::ConfigChange* s) { s->onConfigChange(); },
                            "Device::Report::onConfigChange");
                    },
                    "report config change");
        },
        "set_configured_async");
}

future<void> Device::claim_receiver_sp_bit() {
    auto paired = std::dynamic_pointer_cast<IPairedTransport>(transport_);
    // Only connection type 1 over a paired transport has a receiver SP bit; any other device skips
    // this step.
    if (connection_type_ != 1 || !paired) {
        return make_ready_future();
    }
    // The receiver keeps the devices behind it configured while its SP bit is set.
    receiver_sp_bit_set_.store(true);
    auto start = make_ready_future();
    start.via(device_executor());
    return start.then(
        [paired](future<void> done) {
            done.get();
            return paired->set_receiver_sp_bit_async();
        },
        "set receiver SP bit");
}

future<void> Device::claim_with_new_cookie() {
    std::weak_ptr<Device> weak = weak_from_this();
    return feature_async<IFeature0020ConfigChange>(Feature::kAllKinds)
        .via(device_executor())
        .then(
            [weak](future<ConfigFeature> found) -> future<void> {
                ConfigFeature config;
                try {
                    // Only a runtime_error from the lookup means the feature is missing; any other
                    // exception propagates to the claim.
                    config = found.get();
                } catch (const std::runtime_error&) {
                    // No feature 0x0020: the device gets no cookie.
                    return make_ready_future();
                }
                return lock_or_removed(weak)->replace_cookie(config);
            },
            "read existing cookie");
}

future<void> Device::replace_cookie(std::shared_ptr<IFeature0020ConfigChange> config) {
    std::weak_ptr<Device> weak = weak_from_this();
    return config->GetCookie()
        .via(device_executor())
        .then(
            [weak,
             config](future<IIFeature0020ConfigChange::GetCookieResponse> read) -> future<void> {
                // read.get() rethrows a failed GetCookie, which skips both later steps.
                const auto c = read.get().cookie;
                auto device = lock_or_removed(weak);
                // A cookie of 0 skips the clear, but the next step still writes a new cookie; a
                // nonzero cookie is noted and cleared first.
                if (c == 0) {
                    return make_ready_future();
                }
                device->cookie_.note_device_cookie(c);
                // Clears the cookie held by the device before the next step writes this device's
                // own.
                return config->SetComplete(0);
            },
            "check if device is configured")
        .via(device_executor())
        .then(
            [weak, config](future<void> done) -> future<void> {
                done.get();
                auto device = lock_or_removed(weak);
                // choose_own is given a candidate from random_between(1, 0xFFFE); whatever it
                // returns is what the device receives.
                const auto cookie = device->cookie_.choose_own(device->random_between(1, 0xFFFE));
                // Cleared here so that compare_cookie does not reject the fresh cookie because of
                // a request that failed earlier.
                device->request_failed_.store(false);
                return config->SetComplete(cookie);
            },
            "choose and set new cookie");
}

void Device::invalidate_configuration() {
    // The last error is saved and restored around the event and the clear, so listener callbacks
    // cannot change the error the caller reads.
    const ErrorStatus saved = last_error_status();
    // The event goes out only when configuration was held, but the configured features are cleared
    // either way.
    if (has_configuration()) {
        Producer<IIDevice::ConfigChange>::notify(
            [](IIDevice::ConfigChange* s) { s->onConfigChange(); },
            "Device::Report::onConfigChange");
    }
    cookie_.clear_configured();
    saved.set_last_error();
}

future<void> Device::examine_configuration_async() {
    arm_firmware_check();
    // After the firmware check is armed, an empty request is sent; its outcome decides whether the
    // configuration can still be trusted.
    auto checked = request_async({}, 0, {}, {}, 0, 0);
    checked.via(device_executor());
    std::weak_ptr<Device> weak = weak_from_this();
    return checked.then(
        [weak](future<std::vector<Byte>> done) -> future<void> {
            auto device = lock_or_removed(weak);
            try {
                done.get();
            } catch (const PortixExceptionNotConnected&) {
                throw;
            } catch (const PortixException&) {
                device->invalidate_configuration();
                throw;
            } catch (const executor_error&) {
                device->invalidate_configuration();
                throw;
            }
            // Starts out as feature-not-present so that an unconfigured device skips the lookup
            // and check_cookie receives a null feature.
            future<ConfigFeature> found =
                make_exceptional_future<ConfigFeature>(PortixExceptionFeatureNotPresent());
            if (device->has_configuration()) {
                found = device->feature_async<IFeature0020ConfigChange>(Feature::kAllKinds);
            }
            found.via(device->device_executor());
            return found.then(
                [weak](future<ConfigFeature> lookup) -> future<void> {
                    ConfigFeature config;
                    try {
                        config = lookup.get();
                    } catch (const PortixExceptionNotConnected&) {
                        throw;
                    } catch (...) {
                        // No usable feature 0x0020: a configured device then fails below.
                    }
                    return lock_or_removed(weak)->check_cookie(config);
                },
                "get feature 0020 b");
        },
        "after fw version check, examine configuration");
}

future<void> Device::check_cookie(std::shared_ptr<IFeature0020ConfigChange> config) {
    std::weak_ptr<Device> weak = weak_from_this();
    future<void> compared = make_ready_future();
    // Without configuration, compared stays ready and the last step fails with NotConfigured.
    if (has_configuration()) {
        if (!config) {
            // Marked unverified so that device_shutdown_async still tries to clear the cookie
            // after configuration is dropped.
            cookie_.set_unverified(true);
            invalidate_configuration();
            compared = make_exceptional_future<void>(PortixExceptionFeatureNotPresent());
        } else {
            compared = config->GetCookie()
                           .via(device_executor())
                           .then(
                               [weak](future<IIFeature0020ConfigChange::GetCookieResponse> read) {
                                   lock_or_removed(weak)->compare_cookie(std::move(read));
                               },
                               "settings_retained: compare cookie");
        }
    }
    return compared.via(device_executor())
        .then(
            [weak](future<void> outcome) {
                outcome.get();
                // Success needs configuration still held; for example, a device that never claimed
                // one fails here even when nothing went wrong.
                if (!lock_or_removed(weak)->has_configuration()) {
                    throw PortixExceptionNotConfigured();
                }
            },
            "return settings_retained result");
}

void Device::compare_cookie(future<IIFeature0020ConfigChange::GetCookieResponse> read) {
    // Marks the cookie unverified before dropping configuration, so that a later shut-down still
    // resets the device.
    const auto unverified = [this] {
        cookie_.set_unverified(true);
        invalidate_configuration();
    };
    std::uint16_t c = 0;
    try {
        c = read.get().cookie;
    } catch (const PortixExceptionNotConnected&) {
        // As in examine_configuration_async, a disconnect keeps the configuration and only
        // rethrows.
        throw;
    } catch (const PortixException&) {
        unverified();
        throw;
    } catch (const executor_error&) {
        unverified();
        throw;
    }
    const auto own = cookie_.own();
    // Example: own cookie 0x1234, device reports 0x1234 and no request failed: configuration is
    // kept. An own cookie of 0, or an earlier failed request, makes even a matching value count as
    // a mismatch.
    if (own != 0 && c == own && !request_failed_.load()) {
        return;
    }
    // The device's value is recorded, configuration dropped, and the caller sees CookieMismatch.
    cookie_.note_device_cookie(c);
    invalidate_configuration();
    throw PortixExceptionCookieMismatch();
}

future<void> Device::reset_feature_2121_async() {
    auto found = feature_async<IFeature2121HiResWheel>(Feature::kAllKinds);
    found.via(device_executor());
    return found.then(
        [](future<std::shared_ptr<IFeature2121HiResWheel>> lookup) {
            // lookup.get() throws when the device lacks the feature; deactivate absorbs that with
            // ignore_outcome.
            return lookup.get()->reset_wheel_mode_async();
        },
        "reset feature 2121");
}

future<void> Device::reset_feature_2130_async() {
    auto found = feature_async<IFeature2130RatchetWheel>(Feature::kAllKinds);
    found.via(device_executor());
    return found.then(
        [](future<std::shared_ptr<IFeature2130RatchetWheel>> lookup) {
            return lookup.get()->reset_wheel_mode_async();
        },
        "reset feature 2130");
}

void Device::deactivate() {
    // Does nothing, and reports no error, before set-up or while the transport is disconnected.
    if (!set_up_ || !transport_->is_connected()) {
        return;
    }
    std::weak_ptr<Device> weak = weak_from_this();
    auto found = feature_async<IFeature0020ConfigChange>(Feature::kAllKinds);
    found.via(device_executor());
    found
        .then(
            [weak](future<ConfigFeature> lookup) -> future<void> {
                // A missing feature 0x0020 throws here and ends the detached chain with nothing
                // reset.
                auto config = lookup.get();
                auto device = lock_or_removed(weak);
                auto cookie = config->GetCookie();
                cookie.via(device->device_executor());
                return cookie.then(
                    [weak, config](
                        future<IIFeature0020ConfigChange::GetCookieResponse> read) -> future<void> {
                        const auto c = read.get().cookie;
                        auto device = lock_or_removed(weak);
                        // Another cookie on the device means it is no longer configured by this
                        // one, so its value is only noted and nothing is reset.
                        if (c != device->cookie_.own()) {
                            device->cookie_.note_device_cookie(c);
                            return make_ready_future();
                        }
                        // Each reset is tried whatever the one before gave: a
                        // device without the wheel feature, or one that refused
                        // the reset, is still given back.
                        auto wheel = device->reset_feature_2121_async();
                        wheel.via(device->device_executor());
                        auto ratchet = wheel.then(
                            [weak](future<void> done) -> future<void> {
                                ignore_outcome(std::move(done));
                                return lock_or_removed(weak)->reset_feature_2130_async();
                            },
                            "reset 2121 feature if present");
                        ratchet.via(device->device_executor());
                        auto cleared = ratchet.then(
                            [config](future<void> done) -> future<void> {
                                ignore_outcome(std::move(done));
                                // The cookie is cleared only after both wheel resets have been
                                // attempted; a failure here propagates and skips the invalidation.
                                return config->SetComplete(0);
                            },
                            "reset 2130 feature if present");
                        cleared.via(device->device_executor());
                        return cleared.then(
                            [weak](future<void> done) {
                                done.get();
                                // Runs only once the device has taken cookie 0.
                                lock_or_removed(weak)->invalidate_configuration();
                            },
                            "deactivate: invaliate configuration");
                    },
                    "deactivate: reset device if it still holds our configuration");
            },
            "deactivate: read existing cookie")
        .ignore();
}

future<void> Device::device_shutdown_async() {
    // Set first, even when configuration handling is off, so that claims already queued on the
    // executor become no-ops.
    shutting_down_.exchange(true);
    if (!configuration_handling_) {
        return make_ready_future();
    }
    std::weak_ptr<Device> weak = weak_from_this();
    auto job = device_executor().async(
        [weak]() -> future<void> {
            auto device = lock_or_removed(weak);
            // Features are shut down before the receiver and the device cookie are touched.
            device->shutdown_features();
            future<void> chain = make_ready_future();
            auto paired = std::dynamic_pointer_cast<IPairedTransport>(device->transport_);
            // The receiver is shut down only if this device set its SP bit, on the same connection
            // type and transport as in claim_receiver_sp_bit.
            if (device->receiver_sp_bit_set_.load() && device->connection_type_ == 1 && paired) {
                chain.via(device->device_executor());
                chain = chain.then(
                    [paired](future<void> done) {
                        done.get();
                        return paired->shut_down_receiver_async();
                    },
                    "shut down receiver");
            }
            // With neither configuration nor an unverified cookie, nothing needs resetting and
            // only the receiver step, if any, remains.
            if (!device->has_configuration() && !device->cookie_.unverified()) {
                return chain;
            }
            chain.via(device->device_executor());
            auto found = chain.then(
                [weak](future<void> done) {
                    // The cookie is reset whether or not the receiver took its bit back.
                    done.ignore();
                    return lock_or_removed(weak)->feature_async<IFeature0020ConfigChange>(
                        Feature::kAllKinds);
                },
                "get feature 0x0020");
            found.via(device->device_executor());
            auto reset = found.then(
                [](future<ConfigFeature> lookup) { return lookup.get()->SetComplete(0); },
                "reset device");
            reset.via(device->device_executor());
            return reset.then(
                [weak](future<void> done) {
                    try {
                        done.get();
                    } catch (...) {
                        // The shut-down succeeds whether or not the device took it.
                    }
                    auto device = lock_or_removed(weak);
                    // The features must not go on believing they configured
                    // a device that no longer holds our cookie.
                    device->cookie_.clear_configured();
                    // Cleared so a later examination or shut-down starts from a known state.
                    device->cookie_.set_unverified(false);
                },
                "clear configuration");
        },
        "device_shutdown_async");
    // The outer step runs on the immediate executor and rethrows the job's failure, such as
    // DeviceRemoved, to the caller.
    job.via(immediate_executor());
    return job.then([](future<void> done) { done.get(); }, "device_shutdown_completing");
}

} // namespace portix
