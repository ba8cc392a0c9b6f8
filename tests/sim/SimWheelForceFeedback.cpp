/*
 * Keeps the force feedback effect table in an ordered map from slot to effect, with the rotation
 * range, two gains and a reset count beside it, all under table_mutex_. handle takes that lock for
 * every request and passes downloads, state changes and destruction to helpers that run with it
 * held. The getters copy state out under the same lock. expire changes states under the lock but
 * queues its notifications only after releasing it.
 */
#include "tests/sim/SimWheelForceFeedback.hpp"

#include "tests/sim/SimulatedVxpDevice.hpp"
#include "tests/sim/VxpFrames.hpp"

#include <algorithm>
#include <cstddef>

namespace ffbtest {

namespace {

// Big-endian: 900 becomes {0x03, 0x84}.
Bytes be16_bytes(std::uint16_t v) {
    return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

// The record size of an effect type: constant 0, periodic 1-5, condition 6-9,
// ramp 10. Other types are not effects the wheel knows.
std::size_t record_size(std::uint8_t type) {
    // The type is the low nibble of the control byte, so types 11 to 15 reach the final 0 and
    // download refuses them.
    if (type == 0) {
        return 16;
    }
    if (type <= 5) {
        return 22;
    }
    if (type <= 10) {
        return 18;
    }
    return 0;
}

} // namespace

SimWheelForceFeedback::SimWheelForceFeedback(SimulatedVxpDevice& device, std::uint8_t feature_index,
                                             Options options)
    : device_(device), feature_index_(feature_index), options_(options),
      aperture_(options.aperture), gain_first_(options.gain_first),
      gain_second_(options.gain_second) {}

std::shared_ptr<SimWheelForceFeedback> SimWheelForceFeedback::install(SimulatedVxpDevice& device,
                                                                      Options options) {
    const auto existing = device.index_of(kFeatureId);
    const std::uint8_t index = existing ? *existing : device.add_feature(kFeatureId);
    auto wheel = std::make_shared<SimWheelForceFeedback>(device, index, options);
    device.set_handler(kFeatureId,
                       [wheel](const FeatureRequest& request) { return wheel->handle(request); });
    return wheel;
}

FeatureReply SimWheelForceFeedback::handle(const FeatureRequest& request) {
    // Every function, the read-only ones included, runs with the table locked, so a concurrent
    // expire or getter sees each update whole.
    std::lock_guard<std::mutex> lock(table_mutex_);
    const Bytes& p = request.params;
    switch (request.function) {
    case 0:
        return FeatureReply::payload({options_.info_first, options_.info_second});
    case 1:
        // Reset empties every slot but keeps the gains and the rotation range; resets_ lets a test
        // count resets.
        effects_.clear();
        ++resets_;
        return FeatureReply::payload({});
    case 2:
        return download(p);
    case 3:
        return set_state(p);
    case 4:
        return destroy(p);
    case 5:
        return FeatureReply::payload(be16_bytes(aperture_));
    case 6:
        aperture_ = be16_at(p, 0);
        return FeatureReply::payload({});
    case 7: {
        Bytes out = be16_bytes(gain_first_);
        const Bytes second = be16_bytes(gain_second_);
        out.insert(out.end(), second.begin(), second.end());
        // Four bytes, the first gain then the second, each big-endian: the defaults 0xFFFF and 0
        // give FF FF 00 00.
        return FeatureReply::payload(out);
    }
    case 8:
        gain_first_ = be16_at(p, 0);
        gain_second_ = be16_at(p, 2);
        return FeatureReply::payload({});
    default:
        return FeatureReply::error(frames::vxp20::kInvalidFunctionId);
    }
}

FeatureReply SimWheelForceFeedback::download(const Bytes& record) {
    const std::uint8_t control = byte_at(record, 1);
    const auto type = static_cast<std::uint8_t>(control & 0x0F);
    const std::size_t size = record_size(type);
    // The record must hold at least the type's size; extra bytes are ignored and not stored.
    if (size == 0 || record.size() < size) {
        return FeatureReply::error(kBadRequest);
    }
    std::uint8_t slot = byte_at(record, 0);
    if (slot == 0) {
        // Slot 0 asks for the lowest free slot. The s != 0 test ends the loop when s wraps past
        // 255, so a slot_count of 255 still ends.
        for (std::uint8_t s = 1; s != 0 && s <= options_.slot_count; ++s) {
            if (effects_.count(s) == 0) {
                slot = s;
                break;
            }
        }
        if (slot == 0) {
            return FeatureReply::error(kTableFull);
        }
    } else if (slot > options_.slot_count) {
        return FeatureReply::error(kBadRequest);
    }
    SimForceEffect effect;
    effect.type = type;
    // Example: control 0x93 gives type 3 (periodic, 22 bytes), options 1 and play set, so the
    // effect starts in state 2.
    effect.options = static_cast<std::uint8_t>((control >> 4) & 0x07);
    effect.play = (control & 0x80) != 0;
    effect.duration = be16_at(record, 2);
    effect.start_delay = be16_at(record, 4);
    effect.state = effect.play ? 2 : 1;
    // The stored record keeps the slot byte as sent, which is 0 for an automatically chosen slot;
    // the reply carries the real slot.
    effect.record.assign(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(size));
    effects_[slot] = effect;
    return FeatureReply::payload({slot});
}

FeatureReply SimWheelForceFeedback::set_state(const Bytes& params) {
    const auto it = effects_.find(byte_at(params, 0));
    const std::uint8_t state = byte_at(params, 1);
    // Only states 1 to 3 are accepted, and only for a stored slot.
    if (it == effects_.end() || state < 1 || state > 3) {
        return FeatureReply::error(kBadRequest);
    }
    it->second.state = state;
    return FeatureReply::payload({});
}

FeatureReply SimWheelForceFeedback::destroy(const Bytes& params) {
    // Destroying an empty slot is refused, so a second destroy of the same slot fails.
    if (effects_.erase(byte_at(params, 0)) == 0) {
        return FeatureReply::error(kBadRequest);
    }
    return FeatureReply::payload({});
}

std::optional<SimForceEffect> SimWheelForceFeedback::effect(std::uint8_t slot) const {
    std::lock_guard<std::mutex> lock(table_mutex_);
    const auto it = effects_.find(slot);
    if (it == effects_.end()) {
        return std::nullopt;
    }
    return it->second;
}

std::vector<std::uint8_t> SimWheelForceFeedback::stored_slots() const {
    std::lock_guard<std::mutex> lock(table_mutex_);
    std::vector<std::uint8_t> slots;
    // The map is ordered, so slots come out ascending.
    for (const auto& entry : effects_) {
        slots.push_back(entry.first);
    }
    return slots;
}

std::uint16_t SimWheelForceFeedback::aperture() const {
    std::lock_guard<std::mutex> lock(table_mutex_);
    return aperture_;
}

std::uint16_t SimWheelForceFeedback::gain_first() const {
    std::lock_guard<std::mutex> lock(table_mutex_);
    return gain_first_;
}

std::uint16_t SimWheelForceFeedback::gain_second() const {
    std::lock_guard<std::mutex> lock(table_mutex_);
    return gain_second_;
}

int SimWheelForceFeedback::resets() const {
    std::lock_guard<std::mutex> lock(table_mutex_);
    return resets_;
}

void SimWheelForceFeedback::expire(const std::vector<std::uint8_t>& slots) {
    // One report carries 15 slots after its count byte; more take several.
    constexpr std::size_t kPerReport = frames::kLongPayloadLength - 1;
    std::vector<Bytes> reports;
    {
        std::lock_guard<std::mutex> lock(table_mutex_);
        // The first == 0 test runs the loop once for an empty list, giving a single payload {0}.
        // Example: 20 slots give {15, first 15 slots} and then {5, last 5 slots}.
        for (std::size_t first = 0; first < slots.size() || first == 0; first += kPerReport) {
            const std::size_t count = std::min(kPerReport, slots.size() - first);
            Bytes payload{static_cast<std::uint8_t>(count)};
            for (std::size_t k = first; k < first + count; ++k) {
                const auto it = effects_.find(slots[k]);
                if (it != effects_.end()) {
                    // A listed slot that is not stored is still reported but changes nothing.
                    it->second.state = 1;
                }
                payload.push_back(slots[k]);
            }
            reports.push_back(std::move(payload));
        }
    }
    // Outside the table lock: the device takes its own.
    for (const auto& payload : reports) {
        device_.queue_notification(feature_index_, 0, payload);
    }
}

} // namespace ffbtest
