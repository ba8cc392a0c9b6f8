/*
 * Keeps the claim state of a device's configuration cookie behind one mutex. Every accessor locks
 * cookie_mutex_, so each read or update is atomic on its own, but a sequence of calls is not.
 */
#include "device/ConfigurationCookie.hpp"

#include "features/framework/Feature.hpp"

namespace portix {

bool ConfigurationCookie::has_configuration() const {
    std::lock_guard lock(cookie_mutex_);
    return !configured_.empty();
}

void ConfigurationCookie::add_configured(std::shared_ptr<IFeature> feature) {
    std::lock_guard lock(cookie_mutex_);
    configured_.push_back(std::move(feature));
}

void ConfigurationCookie::clear_configured() {
    std::lock_guard lock(cookie_mutex_);
    for (const auto& feature : configured_) {
        // Only features deriving from Feature have a configured flag to clear; other IFeature
        // implementations are just dropped from the list. Their clear_configured runs while
        // cookie_mutex_ is held.
        if (auto f = std::dynamic_pointer_cast<Feature>(feature)) {
            f->clear_configured();
        }
    }
    configured_.clear();
}

std::uint16_t ConfigurationCookie::own() const {
    std::lock_guard lock(cookie_mutex_);
    return own_;
}

std::uint16_t ConfigurationCookie::choose_own(int drawn) {
    std::lock_guard lock(cookie_mutex_);
    // Draws at or above device_ shift up by one, so 1..0xFFFE maps onto 1..0xFFFF without device_.
    // With device_ 5, draw 4 stays 4, 5 becomes 6 and 0xFFFE becomes 0xFFFF. With device_ 0, every
    // draw goes up by one.
    if (drawn >= device_) {
        ++drawn;
    }
    own_ = std::uint16_t(drawn);
    return own_;
}

void ConfigurationCookie::note_device_cookie(std::uint16_t cookie) {
    // A zero leaves the previously seen cookie in place rather than forgetting it.
    if (cookie == 0) {
        return;
    }
    std::lock_guard lock(cookie_mutex_);
    device_ = cookie;
}

std::uint16_t ConfigurationCookie::device_cookie() const {
    std::lock_guard lock(cookie_mutex_);
    return device_;
}

bool ConfigurationCookie::unverified() const {
    std::lock_guard lock(cookie_mutex_);
    return unverified_;
}

void ConfigurationCookie::set_unverified(bool unverified) {
    std::lock_guard lock(cookie_mutex_);
    unverified_ = unverified;
}

} // namespace portix
