/*
 * Implements the configuration profile calls as requests to the wheel's functions 0 to 4: info,
 * status, select, read name and write name. setProfileName calls getInfo first so it can check the
 * profile number and the name length against the wheel's limits. Both a successful selectProfile
 * and any event-0 report are published to listeners as OnStatusChanged, with a profile byte and a
 * status byte.
 */
#include "features/wheel/Feature8137ConfigurationProfiles.hpp"

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// The function numbers placed in each request.
constexpr int kGetInfo = 0;
constexpr int kGetStatus = 1;
constexpr int kSelect = 2;
constexpr int kGetName = 3;
constexpr int kSetName = 4;

// The name starts at byte 2 in both the get-name answer and the set-name parameters, after the
// profile byte and the length byte.
constexpr std::size_t kNameAt = 2;
// A long report carries 16 parameter bytes: the profile, the length and the name.
constexpr std::size_t kMaxNameBytes = 16 - kNameAt;

// The event name passed to kit::publish, shared by selectProfile and onFeatureReport.
constexpr const char* kStatusChanged = "IFeature8137ConfigurationProfiles::Report::OnStatusChanged";

} // namespace

Feature8137ConfigurationProfiles::Feature8137ConfigurationProfiles(int feature_id,
                                                                   int feature_index,
                                                                   std::weak_ptr<IDevice> device,
                                                                   int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8137ConfigurationProfiles::getInfo(std::uint8_t* count, std::uint8_t* maxNameLength,
                                               std::vector<ProfileFlags>* list) {
    // Answer byte 0 is the profile count and byte 1 the longest allowed name, followed by one flag
    // byte per profile.
    const auto p = kit::request(*this, {.function = kGetInfo, .cache_mode = kit::kCacheable});
    if (!p || p->size() < 2) {
        return false;
    }
    const std::uint8_t profiles = payload::u8(*p, 0);
    // One flag byte per profile: a count the answer cannot hold is refused.
    if (count != nullptr && !payload::has(*p, 2, profiles)) {
        return false;
    }
    kit::output(count, profiles);
    kit::output(maxNameLength, payload::u8(*p, 1));
    // The flags are read only when count is also given, because the length check above runs only
    // then. They are appended to the list, not put in place of what it holds. Bit 0 and bit 1 set
    // the two ProfileFlags fields; for example, 0x03 sets both and 0x02 sets only the second.
    if (count != nullptr && list != nullptr) {
        for (std::size_t i = 0; i < profiles; ++i) {
            const std::uint8_t flags = payload::u8(*p, 2 + i);
            list->push_back(ProfileFlags{(flags & 0x01) != 0, (flags & 0x02) != 0});
        }
    }
    return true;
}

bool Feature8137ConfigurationProfiles::getStatus(ProfileStatus* status) {
    const auto p = kit::request(*this, {.function = kGetStatus});
    if (!p || p->size() < 2) {
        return false;
    }
    // A null status still sends the request and reports success. Any nonzero byte 1 counts as
    // true.
    if (status != nullptr) {
        status->profile = payload::u8(*p, 0);
        status->status = payload::u8(*p, 1) != 0;
    }
    return true;
}

bool Feature8137ConfigurationProfiles::selectProfile(std::uint8_t profile) {
    if (!kit::request(*this, {.function = kSelect, .params = {profile}})) {
        return false;
    }
    // Status 1 for the chosen profile is published as soon as the request succeeds, without
    // reading the status back from the wheel.
    kit::publish(*this, &Event::OnStatusChanged, kStatusChanged, profile, std::uint8_t{1});
    return true;
}

bool Feature8137ConfigurationProfiles::getProfileName(std::uint8_t profile, ProfileName* name) {
    const auto p = kit::request(*this, {.function = kGetName, .params = {profile}});
    if (!p || p->size() < 2) {
        return false;
    }
    // Byte 1 holds the name length; for example, length 5 needs answer bytes 2 to 6. `name` must
    // not be null.
    const std::size_t length = payload::u8(*p, 1);
    if (!payload::has(*p, kNameAt, length)) {
        return false;
    }
    name->profile = profile;
    if (length != 0) {
        name->name.assign(reinterpret_cast<const char*>(p->data()) + kNameAt, length);
    }
    return true;
}

bool Feature8137ConfigurationProfiles::setProfileName(std::uint8_t profile,
                                                      const std::string& name) {
    // The wheel's current limits are fetched through the interface reference before anything is
    // written, so a failed getInfo fails the whole call.
    std::uint8_t count = 0;
    std::uint8_t max_length = 0;
    std::vector<ProfileFlags> flags;
    IIFeature8137ConfigurationProfiles& self = *this;
    if (!self.getInfo(&count, &max_length, &flags)) {
        return false;
    }
    // The profile check lets the value equal count, so with 3 profiles the numbers 0 to 3 pass and
    // 4 fails. The name must fit both the wheel's limit and the 14 bytes left in a long report.
    if (profile > count || name.size() > max_length || name.size() > kMaxNameBytes) {
        return false;
    }
    // The parameters are the profile, the length byte and then the raw name bytes with no
    // terminator; for example, "abc" for profile 1 gives 01 03 61 62 63.
    std::vector<Byte> params{profile, static_cast<Byte>(name.size())};
    params.insert(params.end(), name.begin(), name.end());
    return kit::request(*this, {.function = kSetName, .params = params}).has_value();
}

void Feature8137ConfigurationProfiles::onFeatureReport(unsigned event_index,
                                                       const std::vector<Byte>& payload) {
    // Only event 0 is handled, and only when it has at least two bytes: byte 0 is the profile and
    // byte 1 the status.
    if (event_index != 0 || payload.size() < 2) {
        return;
    }
    kit::publish(*this, &Event::OnStatusChanged, kStatusChanged, payload::u8(payload, 0),
                 payload::u8(payload, 1));
}

} // namespace portix
