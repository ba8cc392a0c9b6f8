/*
 * Simulates the onboard-profile memory feature behind one mutex: handle dispatches each function,
 * read answers fixed 16-byte blocks, and a write runs as start_write, then write_block as often as
 * needed, then end_write. Only end_write copies the collected bytes into the sector, so a write
 * abandoned halfway never changes memory. Tests seed or inspect sectors directly through sector
 * and set_sector.
 */
#include "tests/sim/SimOnboardProfiles.hpp"

#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include <algorithm>

namespace ffbtest {

namespace {

// High byte first, e.g. 0x0028 becomes {0x00, 0x28}.
Bytes word(std::uint16_t value) {
    return {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

} // namespace

// Fills byte i of sector s with (s * 0x40 + i) truncated to 8 bits, e.g. sector 1 byte 2 holds
// 0x42, so reads from different sectors and offsets return distinct, predictable bytes.
SimOnboardProfiles::SimOnboardProfiles(OnboardProfilesOptions options)
    : options_(options), sectors_(options.sector_count) {
    for (std::uint16_t s = 0; s < options_.sector_count; ++s) {
        sectors_[s].resize(options_.sector_size);
        for (std::size_t i = 0; i < sectors_[s].size(); ++i) {
            sectors_[s][i] = static_cast<std::uint8_t>(s * 0x40 + i);
        }
    }
}

Bytes SimOnboardProfiles::sector(std::uint16_t index) const {
    std::lock_guard lock(memory_mutex_);
    // An index past the last sector yields an empty result rather than throwing.
    return index < sectors_.size() ? sectors_[index] : Bytes{};
}

void SimOnboardProfiles::set_sector(std::uint16_t index, Bytes bytes) {
    std::lock_guard lock(memory_mutex_);
    // Pads with zeros or truncates to the sector size; at() throws std::out_of_range for an index
    // past the last sector.
    bytes.resize(options_.sector_size, 0);
    sectors_.at(index) = std::move(bytes);
}

int SimOnboardProfiles::committed_writes() const {
    std::lock_guard lock(memory_mutex_);
    return committed_;
}

// Offset is checked before the subtraction so sector_size - offset cannot wrap; e.g. with 40-byte
// sectors, offset 24 and length 16 fit exactly, offset 30 and length 16 do not. Callers hold
// memory_mutex_.
bool SimOnboardProfiles::fits(std::uint16_t sector, std::size_t offset, std::size_t length) const {
    return sector < sectors_.size() && offset <= options_.sector_size &&
           length <= options_.sector_size - offset;
}

FeatureReply SimOnboardProfiles::handle(const FeatureRequest& request) {
    // The lock covers the whole dispatch; read, start_write, write_block and end_write rely on it
    // being held.
    std::lock_guard lock(memory_mutex_);
    const Bytes& p = request.params;
    switch (request.function) {
    case 0: { // memory model, formats, profile count, sector count, sector size, flags
        Bytes info{0x01,
                   0x01,
                   0x01,
                   options_.profile_count,
                   0x00,
                   0x06,
                   static_cast<std::uint8_t>(options_.sector_count)};
        // The sector count above is truncated to one byte, the sector size goes out as a
        // big-endian word.
        const auto size = word(options_.sector_size);
        info.insert(info.end(), size.begin(), size.end());
        info.push_back(0x2A);
        return FeatureReply::payload(info);
    }
    case 1:
        // Any value other than 1 turns onboard mode off; function 2 reports 1 for on and 2 for
        // off.
        onboard_ = byte_at(p, 0) == 1;
        return FeatureReply::payload({});
    case 2:
        return FeatureReply::payload({static_cast<std::uint8_t>(onboard_ ? 1 : 2)});
    case 3:
        active_profile_ = be16_at(p, 0);
        // Event 0 carries the new active profile as a big-endian word.
        return FeatureReply::payload({}).then_notify(0, word(active_profile_));
    case 4:
        return FeatureReply::payload(word(active_profile_));
    case 5:
        return read(request);
    case 6:
        return start_write(request);
    case 7:
        return write_block(request);
    case 8:
        return end_write();
    case 11:
        return FeatureReply::payload({resolution_});
    case 12:
        resolution_ = byte_at(p, 0);
        // Event 1 carries the new resolution byte.
        return FeatureReply::payload({}).then_notify(1, {resolution_});
    default:
        return FeatureReply::error(frames::vxp20::kInvalidFunctionId);
    }
}

FeatureReply SimOnboardProfiles::read(const FeatureRequest& request) {
    const std::uint16_t sector = be16_at(request.params, 0);
    const std::uint16_t offset = be16_at(request.params, 2);
    // A block that would run past the sector end is refused rather than shortened, so every
    // successful read returns exactly kBlock bytes.
    if (!fits(sector, offset, kBlock)) {
        return FeatureReply::error(frames::vxp20::kInvalidArgument);
    }
    const auto& bytes = sectors_[sector];
    return FeatureReply::payload(Bytes(bytes.begin() + offset, bytes.begin() + offset + kBlock));
}

FeatureReply SimOnboardProfiles::start_write(const FeatureRequest& request) {
    // Parameters are sector, offset and length, each big-endian; a short request reads missing
    // bytes as 0, which gives length 0 and a refusal.
    PendingWrite write{
        be16_at(request.params, 0), be16_at(request.params, 2), be16_at(request.params, 4), {}};
    // Only one write can be pending; a second start is refused and leaves the first one untouched.
    if (pending_ || write.length == 0 || !fits(write.sector, write.offset, write.length)) {
        return FeatureReply::error(frames::vxp20::kInvalidArgument);
    }
    pending_ = write;
    return FeatureReply::payload({});
}

FeatureReply SimOnboardProfiles::write_block(const FeatureRequest& request) {
    // Once all `length` bytes have arrived, further blocks are refused until end_write.
    if (!pending_ || pending_->received.size() >= pending_->length) {
        return FeatureReply::error(frames::vxp20::kNotAllowed);
    }
    // Takes the smallest of 16, the bytes sent and the bytes still missing; e.g. a 20-byte write
    // with 16 received takes only 4 bytes of the next block, so any surplus or zero fill is
    // dropped.
    const std::size_t take = std::min<std::size_t>(
        {kBlock, request.params.size(), pending_->length - pending_->received.size()});
    pending_->received.insert(pending_->received.end(), request.params.begin(),
                              request.params.begin() + static_cast<std::ptrdiff_t>(take));
    // The reply counts the bytes taken so far.
    return FeatureReply::payload(word(static_cast<std::uint16_t>(pending_->received.size())));
}

FeatureReply SimOnboardProfiles::end_write() {
    // A count mismatch discards the pending write as well, so the host must start over with a new
    // start_write.
    if (!pending_ || pending_->received.size() != pending_->length) {
        pending_.reset();
        return FeatureReply::error(frames::vxp20::kNotAllowed);
    }
    // The copy stays inside the sector because start_write accepted only ranges that pass fits.
    std::copy(pending_->received.begin(), pending_->received.end(),
              sectors_[pending_->sector].begin() + pending_->offset);
    pending_.reset();
    // Only writes that reach this point are counted.
    ++committed_;
    return FeatureReply::payload({});
}

std::shared_ptr<SimOnboardProfiles> install_onboard_profiles(SimulatedVxpDevice& device,
                                                             OnboardProfilesOptions options) {
    // The handler captures the shared pointer, so the state lives as long as the installed
    // handler; the feature is added without checking whether it is already in the table.
    auto profiles = std::make_shared<SimOnboardProfiles>(options);
    device.add_feature(SimOnboardProfiles::kFeatureId);
    device.set_handler(SimOnboardProfiles::kFeatureId, [profiles](const FeatureRequest& request) {
        return profiles->handle(request);
    });
    return profiles;
}

} // namespace ffbtest
