#pragma once

// Configuration profiles (0x8137): the wheel's stored setting profiles, which
// one is active, and their names.

#include <cstdint>
#include <string>
#include <vector>

#include "core/Producer.hpp"

namespace portix {

class IIFeature8137ConfigurationProfiles {
public:
    struct ProfileFlags {
        bool flag0 = false;
        bool flag1 = false;

        friend bool operator==(const ProfileFlags&, const ProfileFlags&) = default;
    };

    struct ProfileStatus {
        std::uint8_t profile = 0;
        bool status = false;
    };

    struct ProfileName {
        std::uint8_t profile = 0;
        std::string name; // bytes, no terminator on the wire
    };

    class Event {
    public:
        virtual void OnStatusChanged(std::uint8_t /*profile*/, std::uint8_t /*status*/) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature8137ConfigurationProfiles() = default;
    // A rejected answer or argument gives false with the last error left at
    // Success. `count` and `maxNameLength` may be null; with `count` given the
    // profiles' flags are appended to `list`.
    virtual bool getInfo(std::uint8_t* count, std::uint8_t* maxNameLength,
                         std::vector<ProfileFlags>* list) = 0;
    // `status` may be null.
    virtual bool getStatus(ProfileStatus* status) = 0;
    // Success is also announced to this feature's own subscribers.
    virtual bool selectProfile(std::uint8_t profile) = 0;
    // `name` must not be null; an empty name on the wheel leaves its name as given.
    virtual bool getProfileName(std::uint8_t profile, ProfileName* name) = 0;
    virtual bool setProfileName(std::uint8_t profile, const std::string& name) = 0;
};

class IFeature8137ConfigurationProfiles
    : public IIFeature8137ConfigurationProfiles,
      public Producer<IIFeature8137ConfigurationProfiles::Event> {
public:
    ~IFeature8137ConfigurationProfiles() override = default;
};

} // namespace portix
