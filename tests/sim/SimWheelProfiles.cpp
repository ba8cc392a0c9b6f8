/*
 * Holds the axis mappings, pedal statuses, profile names and active profile, and answers the three
 * profile-side features from them. install_wheel_profiles adds each feature only when the device
 * lacks it, then routes each one to its own method through a handler that holds a shared_ptr to
 * the object. Every handler and getter runs under state_mutex_, and only a mapping change sends a
 * notification, attached to its reply.
 */
#include "tests/sim/SimWheelProfiles.hpp"

#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include <algorithm>

namespace ffbtest {

namespace {

// A missing parameter reads as 0, so a short request acts as if it named axis or profile 0.
std::uint8_t param(const FeatureRequest& request, std::size_t i) {
    return i < request.params.size() ? request.params[i] : 0;
}

// One count byte, then two bytes per pedal; pairs beyond what fits are left out of the answer.
constexpr std::size_t kMaxPedals = (frames::kLongPayloadLength - 1) / 2;

} // namespace

SimWheelProfiles::SimWheelProfiles(WheelProfilesOptions options)
    : options_(std::move(options)), pedals_(options_.pedals) {
    // Each axis starts mapped to itself, and each profile gets a default name such as "Profile 2".
    for (std::uint8_t axis = 0; axis < options_.axes; ++axis) {
        mappings_[axis] = axis;
    }
    for (std::uint8_t profile = 1; profile <= options_.profile_count; ++profile) {
        names_[profile] = "Profile " + std::to_string(profile);
    }
}

FeatureReply SimWheelProfiles::axis_mapping(const FeatureRequest& request) {
    std::lock_guard lock(state_mutex_);
    if (request.function == 0) {
        return FeatureReply::payload({options_.axes});
    }
    if (request.function > 3) {
        return FeatureReply::error(frames::vxp20::kInvalidFunctionId);
    }
    // Only axes 0 to axes - 1 have entries, so any other axis is out of range for functions 1 to
    // 3.
    const std::uint8_t axis = param(request, 0);
    const auto it = mappings_.find(axis);
    if (it == mappings_.end()) {
        return FeatureReply::error(frames::vxp20::kOutOfRange);
    }
    switch (request.function) {
    case 1: // the axis, its mapping, how many inputs it may take, its kind, its resolution
        return FeatureReply::payload({axis, it->second, options_.axes,
                                      static_cast<std::uint8_t>(axis == 0 ? 0 : 1), 0x01, 0x00});
    case 2:
        return FeatureReply::payload({axis, it->second});
    default:
        // Example with 4 axes: params {2, 3} map axis 2 to input 3, answer with no payload and
        // then notify {2, 3}. Params {2, 4} are refused and leave the mapping as it was.
        if (param(request, 1) >= options_.axes) {
            return FeatureReply::error(frames::vxp20::kInvalidArgument);
        }
        it->second = param(request, 1);
        return FeatureReply::payload({}).then_notify(0, {axis, it->second});
    }
}

FeatureReply SimWheelProfiles::pedal_status(const FeatureRequest& request) {
    std::lock_guard lock(state_mutex_);
    if (request.function != 0) {
        return FeatureReply::error(frames::vxp20::kInvalidFunctionId);
    }
    const std::size_t count = std::min(pedals_.size(), kMaxPedals);
    Bytes out{static_cast<std::uint8_t>(count)};
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(pedals_[i].first);
        out.push_back(pedals_[i].second);
    }
    return FeatureReply::payload(out);
}

FeatureReply SimWheelProfiles::profiles(const FeatureRequest& request) {
    std::lock_guard lock(state_mutex_);
    const std::uint8_t profile = param(request, 0);
    // Names are keyed from 1, so profile 0 is never known.
    const bool known = names_.count(profile) != 0;
    switch (request.function) {
    case 0: { // count, longest name, then per profile: bit 0 stored, bit 1 active
        Bytes out{options_.profile_count, options_.max_name_length};
        for (std::uint8_t p = 1; p <= options_.profile_count; ++p) {
            // Every profile is reported as stored. Example: 3 profiles, longest name 12 and
            // profile 2 active give {3, 12, 0x01, 0x03, 0x01}.
            out.push_back(static_cast<std::uint8_t>(0x01 | (p == active_ ? 0x02 : 0x00)));
        }
        return FeatureReply::payload(out);
    }
    case 1:
        // The active profile, then a constant 1.
        return FeatureReply::payload({active_, 1});
    case 2:
        if (!known) {
            return FeatureReply::error(frames::vxp20::kOutOfRange);
        }
        // Selecting a profile sends no notification.
        active_ = profile;
        return FeatureReply::payload({});
    case 3: {
        if (!known) {
            return FeatureReply::error(frames::vxp20::kOutOfRange);
        }
        const std::string& name = names_[profile];
        Bytes out{profile, static_cast<std::uint8_t>(name.size())};
        out.insert(out.end(), name.begin(), name.end());
        return FeatureReply::payload(out);
    }
    case 4: {
        const std::size_t length = param(request, 1);
        if (!known) {
            return FeatureReply::error(frames::vxp20::kOutOfRange);
        }
        // Example: {2, 5, 'H', 'e', 'l', 'l', 'o'} renames profile 2 to Hello. A length above
        // max_name_length, or fewer bytes than the length claims, is refused; bytes past the name
        // are ignored.
        if (length > options_.max_name_length || request.params.size() < 2 + length) {
            return FeatureReply::error(frames::vxp20::kInvalidArgument);
        }
        names_[profile].assign(request.params.begin() + 2,
                               request.params.begin() + 2 + static_cast<std::ptrdiff_t>(length));
        return FeatureReply::payload({});
    }
    default:
        return FeatureReply::error(frames::vxp20::kInvalidFunctionId);
    }
}

std::uint8_t SimWheelProfiles::mapping(std::uint8_t axis) const {
    std::lock_guard lock(state_mutex_);
    const auto it = mappings_.find(axis);
    // An axis without an entry reads as 0, the same as an axis mapped to input 0.
    return it == mappings_.end() ? 0 : it->second;
}

void SimWheelProfiles::set_pedals(std::vector<std::pair<std::uint8_t, std::uint8_t>> pedals) {
    std::lock_guard lock(state_mutex_);
    // Replaces the whole list; the next pedal status answer reflects it, trimmed to what fits.
    pedals_ = std::move(pedals);
}

std::uint8_t SimWheelProfiles::active_profile() const {
    std::lock_guard lock(state_mutex_);
    return active_;
}

std::string SimWheelProfiles::profile_name(std::uint8_t profile) const {
    std::lock_guard lock(state_mutex_);
    const auto it = names_.find(profile);
    // An unknown profile gives an empty name.
    return it == names_.end() ? std::string{} : it->second;
}

std::shared_ptr<SimWheelProfiles> install_wheel_profiles(SimulatedVxpDevice& device,
                                                         WheelProfilesOptions options) {
    auto profiles = std::make_shared<SimWheelProfiles>(std::move(options));
    for (const auto id : {SimWheelProfiles::kAxisMappingId, SimWheelProfiles::kPedalStatusId,
                          SimWheelProfiles::kProfilesId}) {
        // An id already present is not added again.
        if (!device.index_of(id)) {
            device.add_feature(id);
        }
    }
    device.set_handler(SimWheelProfiles::kAxisMappingId,
                       [profiles](const FeatureRequest& r) { return profiles->axis_mapping(r); });
    device.set_handler(SimWheelProfiles::kPedalStatusId,
                       [profiles](const FeatureRequest& r) { return profiles->pedal_status(r); });
    device.set_handler(SimWheelProfiles::kProfilesId,
                       [profiles](const FeatureRequest& r) { return profiles->profiles(r); });
    return profiles;
}

} // namespace ffbtest
