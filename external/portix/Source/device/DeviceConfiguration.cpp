// The configuration cookie: activation, examination, deactivation, shut-down.

#include "device/Device.hpp"

#include "core/LastError.hpp"
#include "core/PortixException.hpp"
#include "core/executor_error.hpp"
#include "features/Feature.hpp"
#include "features/IFeature0020ConfigChange.hpp"

namespace portix {

namespace {

using ConfigFeature = std::shared_ptr<IFeature0020ConfigChange>;

std::shared_ptr<Device> lock_or_removed(const std::weak_ptr<Device>& weak) {
    auto device = weak.lock();
    if (!device) {
        throw PortixExceptionDeviceRemoved();
    }
    return device;
}

void clear_configured_flags(const std::vector<std::shared_ptr<IFeature>>& features) {
    for (const auto& feature : features) {
        if (auto f = std::dynamic_pointer_cast<Feature>(feature)) {
            f->clear_configured();
        }
    }
}

} // namespace

bool Device::has_configuration() {
    if (!configuration_handling_) {
        return false;
    }
    std::lock_guard lock(configuration_mutex_);
    return !configured_features_.empty();
}

bool Device::set_configured(std::shared_ptr<IFeature> feature) {
    return sync_get(set_configured_async(std::move(feature)));
}

future<void> Device::set_configured_async(std::shared_ptr<IFeature> feature) {
    if (!configuration_handling_) {
        return make_ready_future();
    }
    std::weak_ptr<Device> weak = weak_from_this();
    return device_executor().async(
        [weak, feature]() -> future<void> {
            auto device = lock_or_removed(weak);
            if (device->shutting_down_.load()) {
                return make_ready_future();
            }
            future<void> chain = make_ready_future();
            if (!device->has_configuration()) {
                auto lookup = device->feature_async<IFeature0020ConfigChange>(1);
                lookup.via(device->device_executor());
                chain = lookup.then(
                    [weak](future<ConfigFeature> found) -> future<void> {
                        ConfigFeature config;
                        try {
                            config = found.get();
                        } catch (const std::runtime_error&) {
                            // No feature 0x0020: the device gets no cookie.
                            return make_ready_future();
                        }
                        auto device = lock_or_removed(weak);
                        auto cookie = config->GetCookie();
                        cookie.via(device->device_executor());
                        return cookie.then(
                            [weak,
                             config](future<IIFeature0020ConfigChange::GetCookieResponse> read)
                                -> future<void> {
                                const auto c = read.get().cookie;
                                auto device = lock_or_removed(weak);
                                future<void> reset = make_ready_future();
                                if (c != 0) {
                                    device->device_cookie_ = c;
                                    reset = config->SetComplete(0);
                                }
                                reset.via(device->device_executor());
                                return reset.then(
                                    [weak, config](future<void> done) -> future<void> {
                                        done.get();
                                        auto device = lock_or_removed(weak);
                                        int cookie = device->random_between(1, 0xFFFE);
                                        if (cookie >= device->device_cookie_) {
                                            ++cookie;
                                        }
                                        device->own_cookie_ = std::uint16_t(cookie);
                                        device->request_failed_.store(false);
                                        return config->SetComplete(device->own_cookie_);
                                    },
                                    "choose and set new cookie");
                            },
                            "check if device is configured");
                    },
                    "read existing cookie");
            }
            chain.via(device->device_executor());
            return chain.then(
                [weak, feature](future<void> done) {
                    done.get();
                    auto device = lock_or_removed(weak);
                    {
                        std::lock_guard lock(device->configuration_mutex_);
                        device->configured_features_.push_back(feature);
                    }
                    device->cookie_unverified_ = false;
                    device->Producer<IIDevice::ConfigChange>::notify(
                        [](IIDevice::ConfigChange* s) { s->onConfigChange(); },
                        "Device::Report::onConfigChange");
                },
                "report config change");
        },
        "set_configured_async");
}

void Device::invalidate_configuration() {
    const ErrorStatus saved = last_error_status();
    if (has_configuration()) {
        Producer<IIDevice::ConfigChange>::notify(
            [](IIDevice::ConfigChange* s) { s->onConfigChange(); },
            "Device::Report::onConfigChange");
    }
    {
        std::lock_guard lock(configuration_mutex_);
        clear_configured_flags(configured_features_);
        configured_features_.clear();
    }
    saved.set_last_error();
}

future<void> Device::examine_configuration_async() {
    arm_firmware_check();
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
            future<ConfigFeature> found =
                make_exceptional_future<ConfigFeature>(PortixExceptionFeatureNotPresent());
            if (device->has_configuration()) {
                found = device->feature_async<IFeature0020ConfigChange>(1);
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
                    }
                    auto device = lock_or_removed(weak);
                    // "check configured cookie": runs at once on this thread.
                    future<void> compared = make_ready_future();
                    if (device->has_configuration()) {
                        if (!config) {
                            device->cookie_unverified_ = true;
                            device->invalidate_configuration();
                            compared =
                                make_exceptional_future<void>(PortixExceptionFeatureNotPresent());
                        } else {
                            auto cookie = config->GetCookie();
                            cookie.via(device->device_executor());
                            compared = cookie.then(
                                [weak](future<IIFeature0020ConfigChange::GetCookieResponse> read) {
                                    auto device = lock_or_removed(weak);
                                    std::uint16_t c = 0;
                                    try {
                                        c = read.get().cookie;
                                    } catch (const PortixExceptionNotConnected&) {
                                        throw;
                                    } catch (const PortixException&) {
                                        device->cookie_unverified_ = true;
                                        device->invalidate_configuration();
                                        throw;
                                    } catch (const executor_error&) {
                                        device->cookie_unverified_ = true;
                                        device->invalidate_configuration();
                                        throw;
                                    }
                                    if (device->own_cookie_ != 0 && c == device->own_cookie_ &&
                                        !device->request_failed_.load()) {
                                        return;
                                    }
                                    if (c != 0) {
                                        device->device_cookie_ = c;
                                    }
                                    device->invalidate_configuration();
                                    throw PortixExceptionCookieMismatch();
                                },
                                "settings_retained: compare cookie");
                        }
                    }
                    compared.via(device->device_executor());
                    return compared.then(
                        [weak](future<void> outcome) {
                            outcome.get();
                            if (!lock_or_removed(weak)->has_configuration()) {
                                throw PortixExceptionNotConfigured();
                            }
                        },
                        "return settings_retained result");
                },
                "get feature 0020 b");
        },
        "after fw version check, examine configuration");
}

void Device::deactivate() {
    if (!set_up_ || !transport_->is_connected()) {
        return;
    }
    std::weak_ptr<Device> weak = weak_from_this();
    auto found = feature_async<IFeature0020ConfigChange>(1);
    found.via(device_executor());
    found
        .then(
            [weak](future<ConfigFeature> lookup) -> future<void> {
                auto config = lookup.get();
                auto device = lock_or_removed(weak);
                auto cookie = config->GetCookie();
                cookie.via(device->device_executor());
                return cookie.then(
                    [weak, config](
                        future<IIFeature0020ConfigChange::GetCookieResponse> read) -> future<void> {
                        const auto c = read.get().cookie;
                        auto device = lock_or_removed(weak);
                        if (c != device->own_cookie_) {
                            if (c != 0) {
                                device->device_cookie_ = c;
                            }
                            return make_ready_future();
                        }
                        // The wheel-mode features 0x2121 and 0x2130 are not part of
                        // the library yet, so there is nothing to reset before the
                        // cookie is cleared.
                        auto cleared = config->SetComplete(0);
                        cleared.via(device->device_executor());
                        return cleared.then(
                            [weak](future<void> done) {
                                done.get();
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
    shutting_down_.exchange(true);
    if (!configuration_handling_) {
        return make_ready_future();
    }
    std::weak_ptr<Device> weak = weak_from_this();
    auto job = device_executor().async(
        [weak]() -> future<void> {
            auto device = lock_or_removed(weak);
            device->shutdown_features();
            if (!device->has_configuration() && !device->cookie_unverified_) {
                return make_ready_future();
            }
            auto found = device->feature_async<IFeature0020ConfigChange>(1);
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
                    std::lock_guard lock(device->configuration_mutex_);
                    // The features must not go on believing they configured
                    // a device that no longer holds our cookie.
                    clear_configured_flags(device->configured_features_);
                    device->configured_features_.clear();
                    device->cookie_unverified_ = false;
                },
                "clear configuration");
        },
        "device_shutdown_async");
    job.via(immediate_executor());
    return job.then([](future<void> done) { done.get(); }, "device_shutdown_completing");
}

} // namespace portix
