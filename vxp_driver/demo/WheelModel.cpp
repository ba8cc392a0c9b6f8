/*
 * Replays the wheel's force-feature frames into a model of its effect table and gain, and from
 * that model gives the force on the rim at any time. take applies one frame to table_ and gain_,
 * appends a snapshot to history_ and returns a line of text. force picks the last snapshot at or
 * before a time and sums the playing effects from their stored download records. take must be
 * called in time order, because at stops at the first later snapshot.
 */
#include "vxp_driver/demo/WheelModel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vxpdemo {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The functions of feature 0x8123 the model follows.
enum Function {
    ResetAll = 1,
    Download = 2,
    SetState = 3,
    Destroy = 4,
    SetAperture = 6,
    SetGains = 8
};

// The periodic wave forms by effect type; the sawtooth down is the rest.
enum Wave { Sine = 1, Square = 2, Triangle = 3, SawtoothUp = 4 };

// Reads a big-endian 16-bit field: bytes 0x12 0x34 give 0x1234, and a field past the end reads 0.
int word(const Bytes& b, std::size_t at) {
    return at + 1 < b.size() ? (b[at] << 8) | b[at + 1] : 0;
}
// Signed and scaled to about -1..1: 0x4000 gives 16384 / 32767 ≈ 0.5, and 0xC000 gives about -0.5.
double level(const Bytes& b, std::size_t at) {
    return static_cast<std::int16_t>(word(b, at)) / 32767.0;
}
double saturation(const Bytes& b, std::size_t at) {
    return word(b, at) / 32767.0;
}

const char* type_name(int type) {
    static const char* const names[] = {"constant", "sine",     "square", "triangle",
                                        "saw up",   "saw down", "spring", "damper",
                                        "friction", "inertia",  "ramp"};
    return type >= 0 && type <= 10 ? names[type] : "?";
}

// One cycle of the periodic wave form `type` at `phase` (0..1): -1..1.
double wave(int type, double phase) {
    // Keeps only the fraction, so 1.3 becomes 0.3 and -0.2 becomes 0.8.
    phase -= std::floor(phase);
    switch (type) {
    case Sine:
        return std::sin(2 * kPi * phase);
    case Square:
        return phase < 0.5 ? 1.0 : -1.0;
    case Triangle:
        // Rises from 0 to 1 at a quarter, falls to -1 at three quarters, then climbs back; phase
        // 0.5 gives 0.
        return phase < 0.25 ? 4 * phase : phase < 0.75 ? 2 - 4 * phase : 4 * phase - 4;
    case SawtoothUp:
        return 2 * phase - 1;
    default:
        return 1 - 2 * phase;
    }
}

} // namespace

std::string WheelModel::take(double ms, int function, const Bytes& p) {
    char text[96] = {};
    switch (function) {
    case ResetAll:
        table_.clear();
        std::snprintf(text, sizeof text, "reset: every effect dropped");
        break;
    case Download: {
        // p[0] is the slot and p[1] holds the type in its low nibble, with bit 0x80 asking the
        // effect to play at once.
        int slot = p.empty() ? 0 : p[0];
        if (slot == 0) {
            // The wheel's choice: its lowest free slot.
            for (slot = 1; table_.count(slot) != 0; ++slot) {
            }
        }
        Effect effect;
        effect.type = p.size() > 1 ? p[1] & 0x0F : 0;
        effect.record = p;
        const bool play = p.size() > 1 && (p[1] & 0x80) != 0;
        effect.state = play ? 2 : 1;
        effect.since = ms;
        table_[slot] = effect;
        std::snprintf(text, sizeof text, "download %s into slot %d%s", type_name(effect.type), slot,
                      play ? ", playing" : "");
        break;
    }
    case SetState: {
        const int slot = p.size() > 0 ? p[0] : 0;
        const int state = p.size() > 1 ? p[1] : 0;
        const auto it = table_.find(slot);
        if (it != table_.end()) {
            // since restarts only when an effect starts playing, so a repeated play command does
            // not restart its wave or its duration.
            if (state == 2 && it->second.state != 2) {
                it->second.since = ms;
            }
            it->second.state = state;
        }
        static const char* const states[] = {"?", "stopped", "playing", "paused"};
        std::snprintf(text, sizeof text, "slot %d %s", slot,
                      states[state >= 1 && state <= 3 ? state : 0]);
        break;
    }
    case Destroy:
        table_.erase(p.empty() ? 0 : p[0]);
        std::snprintf(text, sizeof text, "slot %d destroyed", p.empty() ? 0 : p[0]);
        break;
    case SetAperture:
        std::snprintf(text, sizeof text, "rotation range %d degrees", word(p, 0));
        break;
    case SetGains:
        // Full scale is 0xFFFF, so 0x8000 gives about 50 %.
        gain_ = word(p, 0) / 65535.0;
        std::snprintf(text, sizeof text, "overall gain %.0f %%", gain_ * 100);
        break;
    default:
        std::snprintf(text, sizeof text, "function %d", function);
        break;
    }
    history_.push_back({ms, table_, gain_});
    return text;
}

const WheelModel::Change* WheelModel::at(double ms) const {
    // A linear scan that relies on history_ being in ascending ms order.
    const Change* last = nullptr;
    for (const Change& change : history_) {
        if (change.ms > ms) {
            break;
        }
        last = &change;
    }
    return last;
}

double WheelModel::force(double ms) const {
    const Change* change = at(ms);
    if (change == nullptr) {
        return 0;
    }
    double total = 0;
    for (const auto& [slot, e] : change->table) {
        if (e.state != 2) {
            continue;
        }
        const Bytes& r = e.record;
        const double t = ms - e.since;
        // Offset 2 holds the duration in ms; 0 means the effect plays without end.
        const int duration = word(r, 2);
        if (duration != 0 && t > duration) {
            continue;
        }
        if (e.type == 0) {
            total += level(r, 6);
        } else if (e.type >= 1 && e.type <= 5) {
            const int period = std::max(1, word(r, 10));
            // Offset 8 is the offset, 6 the magnitude, 10 the period in ms and 12 the phase in
            // cycles. For example, t 62.5 with period 250 puts a sine at its peak.
            total += level(r, 8) + level(r, 6) * wave(e.type, t / period + level(r, 12));
        } else if (e.type == 6) {
            // The spring pulls the held rim back toward its centre.
            const double off = kPosition - level(r, 12);
            if (std::abs(off) > level(r, 10)) {
                const double pull = off > 0 ? -level(r, 14) * off : -level(r, 8) * off;
                const double limit = off > 0 ? saturation(r, 16) : saturation(r, 6);
                total += std::clamp(pull, -limit, limit);
            }
        } else if (e.type == 10 && duration != 0) {
            // A ramp moves linearly from the level at 6 to the level at 8 over the duration.
            total += level(r, 6) + (level(r, 8) - level(r, 6)) * t / duration;
        }
        // Damper, friction and inertia push only on a moving rim.
    }
    // The gain scales the sum before clamping, so two full effects at gain 0.4 give 0.8.
    return std::clamp(total * change->gain, -1.0, 1.0);
}

} // namespace vxpdemo
