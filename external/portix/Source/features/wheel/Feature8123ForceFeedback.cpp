/*
 * Sends force feedback effects to a wheel and manages them by slot number. Effects are built as
 * fixed-size byte records and downloaded; the wheel answers with a slot, which later state changes
 * and destruction refer to. Every record begins with the same six-byte head from record_head. The
 * constant, periodic, condition and ramp builders then place their own fields at fixed offsets,
 * scaling float levels through force_scale and keeping only the low 16 bits of times. Each
 * download comes in a blocking form that writes the slot through a pointer and an async form that
 * returns a future. Aperture and the two gains are read and written directly, and reports carrying
 * a count and slot numbers are republished through onExpiredForces.
 */
#include "features/wheel/Feature8123ForceFeedback.hpp"

#include <cstddef>
#include <cstdint>

#include "features/framework/FeatureKit.hpp"
#include "features/wheel/ForceFeedbackScales.hpp"

namespace portix {

namespace {

constexpr int kGetInfo = 0;
constexpr int kResetAllForces = 1;
constexpr int kDownloadForce = 2;
constexpr int kSetForceState = 3;
constexpr int kDestroyForce = 4;
constexpr int kGetAperture = 5;
constexpr int kSetAperture = 6;
constexpr int kGetGains = 7;
constexpr int kSetGains = 8;

// Record sizes in bytes: constant and ramp records leave their last two bytes zero, while periodic
// and condition records fill every byte.
constexpr std::size_t kConstantRecord = 16;
constexpr std::size_t kPeriodicRecord = 22;
constexpr std::size_t kConditionRecord = 18;
constexpr std::size_t kRampRecord = 18;

// State changes and destruction are confirmed with a full report.
constexpr std::size_t kConfirmation = 16;

// Keeps the low 16 bits, so 70000 becomes 4464 and -1 becomes 65535.
std::uint16_t low16(int value) {
    return static_cast<std::uint16_t>(value);
}

// The six bytes every effect record starts with; the rest stays zero until the
// record's own fields are written.
std::vector<Byte> record_head(std::size_t size, int slot, int type, int options, bool play,
                              int duration, int startDelay) {
    std::vector<Byte> record(size, Byte{0});
    payload::put_u8(record, 0, static_cast<std::uint8_t>(slot));
    // Type goes in bits 0-3, options in bits 4-6 and play in bit 7. Type 1 and options 2 with play
    // give 0x01 | 0x20 | 0x80 = 0xA1, and any higher type or option bits are dropped.
    payload::put_u8(
        record, 1,
        static_cast<std::uint8_t>((type & 0x0F) | ((options & 0x07) << 4) | (play ? 0x80 : 0)));
    payload::put_be16(record, 2, low16(duration));
    payload::put_be16(record, 4, low16(startDelay));
    return record;
}

std::vector<Byte> constant_record(int slot, int type, int options, bool play, int duration,
                                  int startDelay, float magnitude, float attackLevel,
                                  int attackTime, float fadeLevel, int fadeTime) {
    auto r = record_head(kConstantRecord, slot, type, options, play, duration, startDelay);
    // Magnitude is scaled as a signed two-byte value, while the attack and fade levels are scaled
    // to one byte each, which puts their times at the odd offsets 9 and 12.
    payload::put_be16(r, 6, force_scale::signed16(magnitude));
    payload::put_u8(r, 8, force_scale::byte(attackLevel));
    payload::put_be16(r, 9, low16(attackTime));
    payload::put_u8(r, 11, force_scale::byte(fadeLevel));
    payload::put_be16(r, 12, low16(fadeTime));
    return r;
}

std::vector<Byte> periodic_record(int slot, int type, int options, bool play, int duration,
                                  int startDelay, float magnitude, float offset, int period,
                                  float phase, float attackLevel, int attackTime, float fadeLevel,
                                  int fadeTime, float auxiliaryLevel) {
    // The periodic fields run without gaps from byte 6 to 21; period, attack time and fade time
    // are truncated to 16 bits, and the levels are scaled by force_scale.
    auto r = record_head(kPeriodicRecord, slot, type, options, play, duration, startDelay);
    payload::put_be16(r, 6, force_scale::signed16(magnitude));
    payload::put_be16(r, 8, force_scale::signed16(offset));
    payload::put_be16(r, 10, low16(period));
    payload::put_be16(r, 12, force_scale::signed16(phase));
    payload::put_u8(r, 14, force_scale::byte(attackLevel));
    payload::put_be16(r, 15, low16(attackTime));
    payload::put_u8(r, 17, force_scale::byte(fadeLevel));
    payload::put_be16(r, 18, low16(fadeTime));
    payload::put_be16(r, 20, force_scale::unsigned16(auxiliaryLevel));
    return r;
}

// From the negative side through the centre to the positive side.
std::vector<Byte> condition_record(int slot, int type, int options, bool play, int duration,
                                   int startDelay, float negativeSaturation,
                                   float negativeCoefficient, float deadBand, float offset,
                                   float positiveCoefficient, float positiveSaturation) {
    auto r = record_head(kConditionRecord, slot, type, options, play, duration, startDelay);
    // Saturations are scaled as unsigned values, while the coefficients, dead band and offset are
    // scaled as signed ones, negative side first.
    payload::put_be16(r, 6, force_scale::unsigned16(negativeSaturation));
    payload::put_be16(r, 8, force_scale::signed16(negativeCoefficient));
    payload::put_be16(r, 10, force_scale::signed16(deadBand));
    payload::put_be16(r, 12, force_scale::signed16(offset));
    payload::put_be16(r, 14, force_scale::signed16(positiveCoefficient));
    payload::put_be16(r, 16, force_scale::unsigned16(positiveSaturation));
    return r;
}

std::vector<Byte> ramp_record(int slot, int type, int options, bool play, int duration,
                              int startDelay, float startLevel, float endLevel, float attackLevel,
                              int attackTime, float fadeLevel, int fadeTime) {
    auto r = record_head(kRampRecord, slot, type, options, play, duration, startDelay);
    // Start and end levels are scaled as signed values, and the byte-wide attack and fade levels
    // again push their times to the odd offsets 11 and 14.
    payload::put_be16(r, 6, force_scale::signed16(startLevel));
    payload::put_be16(r, 8, force_scale::signed16(endLevel));
    payload::put_u8(r, 10, force_scale::byte(attackLevel));
    payload::put_be16(r, 11, low16(attackTime));
    payload::put_u8(r, 13, force_scale::byte(fadeLevel));
    payload::put_be16(r, 14, low16(fadeTime));
    return r;
}

} // namespace

Feature8123ForceFeedback::Feature8123ForceFeedback(int feature_id, int feature_index,
                                                   std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature8123ForceFeedback::getInfo(int* first, int* second) {
    // Two single bytes, returned as ints from 0 to 255.
    const auto p = kit::request(*this, {.function = kGetInfo, .min_length = 2});
    if (!p) {
        return false;
    }
    kit::output(first, payload::u8(*p, 0));
    kit::output(second, payload::u8(*p, 1));
    return true;
}

bool Feature8123ForceFeedback::resetAllForces() {
    // Succeeds on any answer of at least one byte.
    return kit::request(*this, {.function = kResetAllForces, .min_length = 1}).has_value();
}

// The record is moved into the request, and the reply's first byte then replaces *slot, whatever
// slot number the record carried in its byte 0.
bool Feature8123ForceFeedback::download(int* slot, std::vector<Byte> record) {
    const auto p = kit::request(
        *this, {.function = kDownloadForce, .params = std::move(record), .min_length = 1});
    if (!p) {
        return false;
    }
    *slot = payload::u8(*p, 0);
    return true;
}

// The future's value is the reply's first byte, read the same way as in the blocking download.
future<int> Feature8123ForceFeedback::download_async(std::vector<Byte> record) {
    return kit::request_async(
        *this, {.function = kDownloadForce, .params = std::move(record), .min_length = 1},
        "Feature8123ForceFeedback::download",
        [](const std::vector<Byte>& p) { return static_cast<int>(payload::u8(p, 0)); });
}

bool Feature8123ForceFeedback::downloadConstantForce(int* slot, int type, int options, bool play,
                                                     int duration, int startDelay, float magnitude,
                                                     float attackLevel, int attackTime,
                                                     float fadeLevel, int fadeTime) {
    // *slot is both input and output: it fills the record's slot byte, then takes the slot the
    // wheel answers with. A null slot returns false before any record is built or sent.
    return slot != nullptr &&
           download(slot, constant_record(*slot, type, options, play, duration, startDelay,
                                          magnitude, attackLevel, attackTime, fadeLevel, fadeTime));
}

future<int> Feature8123ForceFeedback::downloadConstantForceAsync(int slot, int type, int options,
                                                                 bool play, int duration,
                                                                 int startDelay, float magnitude,
                                                                 float attackLevel, int attackTime,
                                                                 float fadeLevel, int fadeTime) {
    // The slot goes in by value, and the wheel's chosen slot comes back through the future.
    return download_async(constant_record(slot, type, options, play, duration, startDelay,
                                          magnitude, attackLevel, attackTime, fadeLevel, fadeTime));
}

bool Feature8123ForceFeedback::downloadPeriodicForce(int* slot, int type, int options, bool play,
                                                     int duration, int startDelay, float magnitude,
                                                     float offset, int period, float phase,
                                                     float attackLevel, int attackTime,
                                                     float fadeLevel, int fadeTime,
                                                     float auxiliaryLevel) {
    // Same in-and-out slot handling as downloadConstantForce, here with the 22-byte periodic
    // record.
    return slot != nullptr &&
           download(slot, periodic_record(*slot, type, options, play, duration, startDelay,
                                          magnitude, offset, period, phase, attackLevel, attackTime,
                                          fadeLevel, fadeTime, auxiliaryLevel));
}

future<int> Feature8123ForceFeedback::downloadPeriodicForceAsync(
    int slot, int type, int options, bool play, int duration, int startDelay, float magnitude,
    float offset, int period, float phase, float attackLevel, int attackTime, float fadeLevel,
    int fadeTime, float auxiliaryLevel) {
    return download_async(periodic_record(slot, type, options, play, duration, startDelay,
                                          magnitude, offset, period, phase, attackLevel, attackTime,
                                          fadeLevel, fadeTime, auxiliaryLevel));
}

bool Feature8123ForceFeedback::downloadConditionForce(int* slot, int type, int options, bool play,
                                                      int duration, int startDelay,
                                                      float negativeSaturation,
                                                      float negativeCoefficient, float deadBand,
                                                      float offset, float positiveCoefficient,
                                                      float positiveSaturation) {
    // Same slot handling; the six condition values fill bytes 6 to 17 of the record.
    return slot != nullptr &&
           download(slot, condition_record(*slot, type, options, play, duration, startDelay,
                                           negativeSaturation, negativeCoefficient, deadBand,
                                           offset, positiveCoefficient, positiveSaturation));
}

future<int> Feature8123ForceFeedback::downloadConditionForceAsync(
    int slot, int type, int options, bool play, int duration, int startDelay,
    float negativeSaturation, float negativeCoefficient, float deadBand, float offset,
    float positiveCoefficient, float positiveSaturation) {
    // As in the other async downloads, the slot is only written into the record and never updated
    // here.
    return download_async(condition_record(slot, type, options, play, duration, startDelay,
                                           negativeSaturation, negativeCoefficient, deadBand,
                                           offset, positiveCoefficient, positiveSaturation));
}

bool Feature8123ForceFeedback::downloadRampForce(int* slot, int type, int options, bool play,
                                                 int duration, int startDelay, float startLevel,
                                                 float endLevel, float attackLevel, int attackTime,
                                                 float fadeLevel, int fadeTime) {
    // Same slot handling, with the start and end levels scaled as signed values at bytes 6 to 9.
    return slot != nullptr &&
           download(slot, ramp_record(*slot, type, options, play, duration, startDelay, startLevel,
                                      endLevel, attackLevel, attackTime, fadeLevel, fadeTime));
}

future<int> Feature8123ForceFeedback::downloadRampForceAsync(
    int slot, int type, int options, bool play, int duration, int startDelay, float startLevel,
    float endLevel, float attackLevel, int attackTime, float fadeLevel, int fadeTime) {
    return download_async(ramp_record(slot, type, options, play, duration, startDelay, startLevel,
                                      endLevel, attackLevel, attackTime, fadeLevel, fadeTime));
}

bool Feature8123ForceFeedback::setForceState(int slot, int state) {
    // Slot and state each keep only their low eight bits, and success needs a full 16-byte answer
    // from the wheel.
    return kit::request(*this, {.function = kSetForceState,
                                .params = {static_cast<Byte>(slot), static_cast<Byte>(state)},
                                .min_length = kConfirmation})
        .has_value();
}

future<void> Feature8123ForceFeedback::setForceStateAsync(int slot, int state) {
    // The same request as setForceState, resolved through a future that carries no value.
    return kit::request_async(*this,
                              {.function = kSetForceState,
                               .params = {static_cast<Byte>(slot), static_cast<Byte>(state)},
                               .min_length = kConfirmation},
                              "Feature8123ForceFeedback::setForceState");
}

bool Feature8123ForceFeedback::destroyForce(int slot) {
    // Needs the same full 16-byte confirmation as a state change.
    return kit::request(*this, {.function = kDestroyForce,
                                .params = {static_cast<Byte>(slot)},
                                .min_length = kConfirmation})
        .has_value();
}

bool Feature8123ForceFeedback::getAperture(int* aperture) {
    const auto p = kit::request(*this, {.function = kGetAperture, .min_length = 2});
    if (!p) {
        return false;
    }
    // Read as an unsigned 16-bit value, so from 0 to 65535.
    kit::output(aperture, payload::be16(*p, 0));
    return true;
}

bool Feature8123ForceFeedback::setAperture(int aperture) {
    std::vector<Byte> params(2);
    // Only the low 16 bits of aperture are sent.
    payload::put_be16(params, 0, low16(aperture));
    return kit::request(*this, {.function = kSetAperture, .params = std::move(params)}).has_value();
}

// A failed request leaves both outputs untouched.
bool Feature8123ForceFeedback::getGains(float* first, float* second) {
    const auto p = kit::request(*this, {.function = kGetGains, .min_length = 4});
    if (!p) {
        return false;
    }
    // Each raw 16-bit gain is divided by 65535, so 65535 reads as 1.0, 32768 as about 0.5 and 0 as
    // 0.0.
    kit::output(first, static_cast<float>(payload::be16(*p, 0) / 65535.0));
    kit::output(second, static_cast<float>(payload::be16(*p, 2) / 65535.0));
    return true;
}

bool Feature8123ForceFeedback::setGains(float first, float second) {
    std::vector<Byte> params(4);
    // Each gain goes out as two bytes from force_scale::gain, the first gain at offset 0 and the
    // second at offset 2.
    payload::put_be16(params, 0, force_scale::gain(first));
    payload::put_be16(params, 2, force_scale::gain(second));
    return kit::request(*this, {.function = kSetGains, .params = std::move(params)}).has_value();
}

// The event index is ignored, so every report of this feature is read as a list of slots.
void Feature8123ForceFeedback::onFeatureReport(unsigned /*event_index*/,
                                               const std::vector<Byte>& payload) {
    // A count the report cannot carry marks it as garbled: none of its slot
    // numbers can be trusted, so it is dropped whole.
    if (payload.empty() || payload::u8(payload, 0) > payload.size() - 1) {
        return;
    }
    const std::size_t count = payload::u8(payload, 0);
    std::vector<unsigned> slots;
    slots.reserve(count);
    // Reads bytes 1 through count, so count 3 yields the slots in bytes 1, 2 and 3, and a count of
    // 0 publishes an empty list.
    for (std::size_t i = 1; i <= count; ++i) {
        slots.push_back(payload::u8(payload, i));
    }
    kit::publish(*this, &ForceNotification::onExpiredForces,
                 "Feature8123ForceFeedback::ForceNotification::onExpiredForces", slots);
}

} // namespace portix
