#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace portix {

class IFeature;

// The claim on a device through its configuration cookie: the features that
// configured the device under our cookie, our cookie, the last cookie seen on
// the device, and whether our claim could not be verified.
class ConfigurationCookie {
public:
    bool has_configuration() const;
    void add_configured(std::shared_ptr<IFeature> feature);
    // Forgets every configured feature and clears the features' own flags, so
    // they ask again before they rely on the device's settings.
    void clear_configured();

    std::uint16_t own() const;
    // Chooses our next cookie from `drawn` (1..0xFFFE) so that it never equals
    // the cookie last seen on the device.
    std::uint16_t choose_own(int drawn);
    // Records a cookie read from the device; 0 (no cookie) is not recorded.
    void note_device_cookie(std::uint16_t cookie);
    std::uint16_t device_cookie() const;

    bool unverified() const;
    void set_unverified(bool unverified);

private:
    mutable std::mutex cookie_mutex_; // guards everything below
    std::vector<std::shared_ptr<IFeature>> configured_;
    std::uint16_t own_ = 0;
    std::uint16_t device_ = 0;
    bool unverified_ = false;
};

} // namespace portix
