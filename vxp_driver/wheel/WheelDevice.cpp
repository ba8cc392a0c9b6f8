/*
 * Device adapts one wheel to IWheel by joining a DirectInput device, which holds the effect
 * records, with the library device's force feedback, RPM indicator and display features. A Device
 * is built from either side and the other is attached later; members_mutex_ guards the shared
 * pointers, and the getters hand back copies that are used without the lock. Effect operations
 * copy a record, send its parameters through with_download, either waiting for the wheel's slot or
 * not, then set the effect's state; a new slot is written back into the record. Expired-force
 * events reach onExpiredForces through the subscription made in take_features.
 */
#include "vxp_driver/wheel/WheelDevice.hpp"

#include "core/LastError.hpp"
#include "core/weak_executor.hpp"
#include "device/interfaces/IDevice.hpp"
#include "features/framework/get_feature.hpp"
#include "features/wheel/interfaces/IFeature807ARpmIndicator.hpp"
#include "features/wheel/interfaces/IFeature8130DisplayGameData.hpp"
#include "vxp_driver/directinput/EffectParameters.hpp"
#include "vxp_driver/directinput/EffectStore.hpp"
#include "vxp_driver/wheel/WheelProducts.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

namespace Norv::Portix {
namespace {

using DirectInput::EffectParameters;
namespace EffectType = DirectInput::EffectType;
namespace ConstantWord = DirectInput::ConstantWord;
namespace RampWord = DirectInput::RampWord;
namespace PeriodicWord = DirectInput::PeriodicWord;
namespace ConditionWord = DirectInput::ConditionWord;

// Features are looked up in the device's full table.
constexpr int kFeatureLookup = 1;

// A record's time fields hold 16 bits of milliseconds. A longer time is sent
// as the longest they hold: its low bits could make 0, which the wheel plays
// without end.
int field_ms(std::uint32_t milliseconds) {
    // For example, 70000 ms is sent as 65535; 65536 ms is also sent as 65535 rather than as its
    // low bits, which are 0.
    return static_cast<int>(std::min<std::uint32_t>(milliseconds, 0xFFFF));
}

// Envelope times and periods are words of the block and get the same 16-bit clamp as the record's
// duration and delay.
int ms(const EffectParameters& block, std::size_t word) {
    return field_ms(block.whole(word));
}

// Calls `send(wait, no_wait, arguments...)` with the download of the block's
// family: the feature's operation that waits for the wheel's answer, the one
// that does not, and the arguments both take after the slot. The one place
// that says which word of the block goes to which argument, so an effect
// sent either way reaches the wheel as the same record. Nothing is sent for a
// type of no family.
template <class Send>
void with_download(const EffectParameters& b, bool play, Send&& send) {
    using Force = portix::IFeature8123ForceFeedback;
    const int duration = field_ms(b.duration_ms);
    const int delay = field_ms(b.start_delay_ms);
    // Periodic and condition families are told by ranges of type values, so the types of each
    // family must stay numbered one after another.
    if (b.type == EffectType::Constant) {
        constexpr auto& envelope = ConstantWord::Envelope;
        send(&Force::downloadConstantForce, &Force::downloadConstantForceAsync, b.type, 0, play,
             duration, delay, b.real(ConstantWord::Magnitude), b.real(envelope.attack_level),
             ms(b, envelope.attack_time), b.real(envelope.fade_level), ms(b, envelope.fade_time));
    } else if (b.type >= EffectType::Sine && b.type <= EffectType::SawtoothDown) {
        constexpr auto& envelope = PeriodicWord::Envelope;
        send(&Force::downloadPeriodicForce, &Force::downloadPeriodicForceAsync, b.type, 0, play,
             duration, delay, b.real(PeriodicWord::Magnitude), b.real(PeriodicWord::Offset),
             ms(b, PeriodicWord::Period), b.real(PeriodicWord::Phase),
             b.real(envelope.attack_level), ms(b, envelope.attack_time),
             b.real(envelope.fade_level), ms(b, envelope.fade_time), 0.0f);
    } else if (b.type >= EffectType::Spring && b.type <= EffectType::Inertia) {
        send(&Force::downloadConditionForce, &Force::downloadConditionForceAsync, b.type, 0, play,
             duration, delay, b.real(ConditionWord::NegativeSaturation),
             b.real(ConditionWord::NegativeCoefficient), b.real(ConditionWord::DeadBand),
             b.real(ConditionWord::Offset), b.real(ConditionWord::PositiveCoefficient),
             b.real(ConditionWord::PositiveSaturation));
    } else if (b.type == EffectType::Ramp) {
        constexpr auto& envelope = RampWord::Envelope;
        send(&Force::downloadRampForce, &Force::downloadRampForceAsync, b.type, 0, play, duration,
             delay, b.real(RampWord::Start), b.real(RampWord::End), b.real(envelope.attack_level),
             ms(b, envelope.attack_time), b.real(envelope.fade_level), ms(b, envelope.fade_time));
    }
}

// The damper of a softened wheel: half the coefficients, a wider dead band.
// Only the copy sent changes; the record keeps its values.
void soften_damper(EffectParameters& block) {
    // For example, dead band 0.04 and coefficients -0.6 and 0.8 become dead band 0.1 and
    // coefficients -0.3 and 0.4; a dead band of 0.1 or more is kept.
    if (block.real(ConditionWord::DeadBand) < 0.1f) {
        block.set_real(ConditionWord::DeadBand, 0.1f);
    }
    block.set_real(ConditionWord::NegativeCoefficient,
                   block.real(ConditionWord::NegativeCoefficient) * 0.5f);
    block.set_real(ConditionWord::PositiveCoefficient,
                   block.real(ConditionWord::PositiveCoefficient) * 0.5f);
}

} // namespace

// A wheel with no features yet: every operation needing one returns false until attach_portix
// supplies them.
std::shared_ptr<Device>
Device::from_direct_input(const std::shared_ptr<DirectInput::IDirectInputDevice>& direct_input) {
    auto wheel = std::make_shared<Device>();
    wheel->direct_input_ = direct_input;
    return wheel;
}

std::shared_ptr<Device> Device::from_portix(const std::shared_ptr<portix::IDevice>& device,
                                            const portix::safe_executor& events) {
    // Null device or, below, a device with none of the three features gives null, and the new
    // wheel is released.
    if (!device) {
        return nullptr;
    }
    auto wheel = std::make_shared<Device>();
    wheel->take_features(device, true, events);
    // Taken because take_features has already subscribed, so events may reach the wheel while the
    // members are read.
    std::lock_guard lock(wheel->members_mutex_);
    if (!wheel->force_ && !wheel->rpm_ && !wheel->display_) {
        return nullptr;
    }
    return wheel;
}

Device::~Device() = default;

void Device::attach_portix(const std::shared_ptr<portix::IDevice>& device,
                           const portix::safe_executor& events) {
    // The display is fetched too, and expired forces followed, so that a
    // wheel paired this way behaves as one made from the library device.
    take_features(device, true, events);
    // A wheel that comes (back) holds none of the effects: slots held from an
    // earlier wheel name nothing, or another effect, on this one. Every
    // effect goes down afresh, playing ones with their play flag.
    if (const auto direct_input = this->direct_input()) {
        // Each handle is downloaded as a new effect, and the slot the wheel answers with is stored
        // in its record.
        for (const std::uint32_t handle : direct_input->effects().forget_slots()) {
            updateEffect(handle);
        }
    }
}

void Device::take_features(const std::shared_ptr<portix::IDevice>& device, bool with_display,
                           const portix::safe_executor& events) {
    // Features are fetched before the lock is taken, so library calls never run under
    // members_mutex_.
    auto force = portix::get_feature<ForceFeedback>(device, kFeatureLookup);
    auto rpm = portix::get_feature<RpmIndicator>(device, kFeatureLookup);
    std::shared_ptr<Display> display;
    if (with_display) {
        display = portix::get_feature<Display>(device, kFeatureLookup);
    }
    {
        std::lock_guard lock(members_mutex_);
        portix_ = device;
        product_id_ = device->product_id();
        force_ = force;
        rpm_ = rpm;
        // When with_display is false the display held before is kept.
        if (with_display) {
            display_ = display;
        }
    }
    // Subscribing happens after the lock is released, and only when the device has force feedback.
    if (force) {
        // Deliveries still queued when this wheel is gone are dropped.
        subscribe(force, portix::weak_executor(events, weak_from_this()));
    }
}

void Device::clear_portix() {
    std::lock_guard lock(members_mutex_);
    portix_.reset();
    force_.reset();
    rpm_.reset();
}

void Device::set_direct_input(const std::shared_ptr<DirectInput::IDirectInputDevice>& device) {
    std::lock_guard lock(members_mutex_);
    direct_input_ = device;
}

void Device::clear_direct_input() {
    std::lock_guard lock(members_mutex_);
    direct_input_.reset();
}

std::shared_ptr<DirectInput::IDirectInputDevice> Device::direct_input() const {
    std::lock_guard lock(members_mutex_);
    // direct_input_ is weak: null once DirectInput has released the device.
    return direct_input_.lock();
}

std::shared_ptr<portix::IDevice> Device::portix_device() const {
    std::lock_guard lock(members_mutex_);
    return portix_;
}

// A wheel is empty with no library device and either no DirectInput device or one whose info has
// no external id; any library device makes it non-empty.
bool Device::empty() const {
    std::lock_guard lock(members_mutex_);
    if (portix_) {
        return false;
    }
    const auto device = direct_input_.lock();
    return !device || !device->info().has_external_id();
}

std::shared_ptr<Device::ForceFeedback> Device::force_feedback() const {
    std::lock_guard lock(members_mutex_);
    return force_;
}

std::shared_ptr<Device::RpmIndicator> Device::rpm_indicator() const {
    std::lock_guard lock(members_mutex_);
    return rpm_;
}

std::shared_ptr<Device::Display> Device::display() const {
    std::lock_guard lock(members_mutex_);
    return display_;
}

// Both or neither, taken under one lock so the pair comes from the same moment; a caller tests
// only the first.
std::pair<std::shared_ptr<Device::ForceFeedback>, std::shared_ptr<DirectInput::IDirectInputDevice>>
Device::effect_parties() const {
    std::lock_guard lock(members_mutex_);
    auto device = direct_input_.lock();
    if (!force_ || !device) {
        return {};
    }
    return {force_, std::move(device)};
}

bool Device::resetAllEffects() {
    const auto force = force_feedback();
    return force && force->resetAllForces();
}

// Works on a copy, so softening never reaches the stored record.
EffectParameters Device::sent_parameters(const DirectInput::Effect& record) const {
    EffectParameters block = record.parameters();
    int product_id = 0;
    {
        std::lock_guard lock(members_mutex_);
        product_id = product_id_;
    }
    // The product id is read under the lock, then the softening rule is applied without it.
    if (block.type == EffectType::Damper && softened_damper(product_id)) {
        soften_damper(block);
    }
    return block;
}

bool Device::updateEffect(std::uint32_t handle) {
    const auto [force, device] = effect_parties();
    if (!force) {
        return false;
    }
    // One consistent copy of the record: DirectInput may change it meanwhile.
    const auto record = device->effects().find(handle);
    if (!record) {
        return false;
    }
    // State, play flag and slot all come from the same copy of the record.
    const int state = static_cast<int>(record->state());
    const bool play = record->is_playing();
    int slot = static_cast<int>(record->slot());
    // Slot 0 marks an effect not yet on the wheel.
    const bool new_effect = slot == 0;
    bool result = false;
    // The waiting download gets the slot by address, so a new effect comes back with the slot the
    // wheel assigned; a type of no family sends nothing and leaves result false.
    with_download(sent_parameters(*record), play, [&](auto wait, auto, auto... arguments) {
        result = std::invoke(wait, force, &slot, arguments...);
    });
    // For an effect in slot 3 the download replaces slot 3, then its state goes to slot 3, and
    // only the state's result is returned; a new effect starts through its play flag alone.
    if (!new_effect) {
        result = force->setForceState(slot, state);
    } else if (result) {
        // A failed download of a new effect leaves slot 0: the next update
        // tries again.
        device->effects().set_slot(handle, static_cast<std::uint32_t>(slot));
    }
    return result;
}

portix::future<void> Device::sendEffectUpdate(std::uint32_t handle) {
    const auto [force, device] = effect_parties();
    if (!force) {
        return portix::make_ready_future();
    }
    const auto record = device->effects().find(handle);
    if (!record) {
        return portix::make_ready_future();
    }
    // The no-wait download needs a slot to write into, so a new effect takes the waiting path.
    if (!record->has_slot()) {
        // A new effect: its slot is in the wheel's answer, and the next
        // message may name the effect by it.
        updateEffect(handle);
        return portix::make_ready_future();
    }
    const int slot = static_cast<int>(record->slot());
    const bool play = record->is_playing();
    // The download's answer is not read: the effect stays in its slot, and
    // its state goes to that slot right behind it.
    with_download(sent_parameters(*record), play, [&](auto, auto no_wait, auto... arguments) {
        // The future is dropped; a failure shows only if the state request that follows fails too.
        std::invoke(no_wait, force, slot, arguments...).ignore();
    });
    // The device answers its requests in order: this one last.
    return force->setForceStateAsync(slot, static_cast<int>(record->state()));
}

bool Device::updateEffectState(std::uint32_t handle) {
    const auto [force, device] = effect_parties();
    if (!force) {
        return false;
    }
    const auto record = device->effects().find(handle);
    // An effect never given a slot has nothing to change on the wheel: false, nothing sent.
    if (!record || !record->has_slot()) {
        return false;
    }
    return force->setForceState(static_cast<int>(record->slot()),
                                static_cast<int>(record->state()));
}

portix::future<void> Device::sendEffectState(std::uint32_t handle) {
    const auto [force, device] = effect_parties();
    if (!force) {
        return portix::make_ready_future();
    }
    const auto record = device->effects().find(handle);
    if (!record || !record->has_slot()) {
        return portix::make_ready_future();
    }
    return force->setForceStateAsync(static_cast<int>(record->slot()),
                                     static_cast<int>(record->state()));
}

bool Device::destroyEffect(std::uint32_t handle) {
    const auto device = direct_input();
    if (!device) {
        return false;
    }
    const auto record = device->effects().find(handle);
    if (!record) {
        return false;
    }
    // Without a wheel there is nothing to free, but the record must still
    // go: a wheel that comes later gets every stored effect downloaded.
    bool result = true;
    // No wheel or no slot leaves result true, since nothing on the wheel needs freeing.
    if (const auto force = force_feedback(); force && record->has_slot()) {
        result = force->destroyForce(static_cast<int>(record->slot()));
    }
    // An effect never on the wheel goes too: DirectInput has let go of it.
    device->effects().remove(handle);
    return result;
}

bool Device::setGlobalGain(std::uint32_t gain) {
    const auto [force, device] = effect_parties();
    // Gain 10000 maps to 1.0 and 5000 to 0.5.
    return force && force->setGains(static_cast<float>(gain) / 10000.0f, 0.0f);
}

bool Device::setWheelAperture(std::uint32_t range) {
    const auto [force, device] = effect_parties();
    return force && force->setAperture(static_cast<int>(range));
}

// The reasons are returned as text for the caller to pass on.
std::variant<std::uint32_t, std::string> Device::getWheelAperture() {
    const auto force = force_feedback();
    if (!force) {
        return std::string("Feature 8123 (Force Feedback) is not initialized.");
    }
    if (!direct_input()) {
        return std::string("DirectInput Device with not found.");
    }
    int aperture = 0;
    if (!force->getAperture(&aperture)) {
        return std::string("Feature 8123 (Force Feedback) - getAperture Failed");
    }
    return static_cast<std::uint32_t>(aperture);
}

std::optional<IWheel::EscapeCommands::LedCaps>
Device::led_caps(const std::shared_ptr<RpmIndicator>& rpm) {
    // Capabilities are cached after the first successful GetInfo; a failure caches nothing, so the
    // next call asks again.
    std::lock_guard lock(caps_mutex_);
    if (!caps_ && rpm) {
        std::uint8_t format = 0;
        int leds = 0;
        if (rpm->GetInfo(&format, &leds, nullptr)) {
            caps_ = EscapeCommands::LedCaps{static_cast<std::uint32_t>(leds), format};
        }
    }
    return caps_;
}

std::optional<IWheel::EscapeCommands::LedCaps> Device::ledCaps() {
    return led_caps(rpm_indicator());
}

// Example: first LED at 3000, red line at 7000, 10 LEDs, rpm 5000 gives 2000/4000*10+1 = 6 lit;
// rpm 3000 lights 1, below 3000 none, 7000 or more all 10. A NaN rpm fails the first test and
// lights none.
std::uint16_t Device::lit_leds(const EscapeCommands::Rpm& rpm, int leds) {
    const float c = rpm.rpm;
    const float f = rpm.first_led_rpm;
    const float m = rpm.red_line_rpm;
    if (!(f <= c)) {
        return 0;
    }
    if (c >= m) {
        return static_cast<std::uint16_t>(leds);
    }
    const float lit = (c - f) / (m - f) * static_cast<float>(leds) + 1.0f;
    return static_cast<std::uint16_t>(std::clamp(std::trunc(lit), 0.0f, static_cast<float>(leds)));
}

bool Device::playLeds(const EscapeCommands::Rpm& rpm) {
    const auto indicator = rpm_indicator();
    if (!indicator) {
        return false;
    }
    // The mode list is fetched once and kept; a failed fetch is cleared so the next call tries
    // again.
    if (modes_.empty() && !indicator->GetModes(&modes_)) {
        modes_.clear();
    }
    if (modes_.empty()) {
        return false;
    }
    std::uint8_t current = 0;
    if (!indicator->GetMode(&current)) {
        return false;
    }
    // Mode 0 is the one setLedsDirect selects; showing RPM switches to the first other mode
    // listed, or stays at 0 if none is listed.
    if (current == 0) {
        const auto first =
            std::find_if(modes_.begin(), modes_.end(), [](std::uint8_t mode) { return mode != 0; });
        if (first != modes_.end() && !indicator->SetMode(*first, nullptr)) {
            return false;
        }
    }
    const auto caps = led_caps(indicator);
    if (!caps) {
        return false;
    }
    const int leds = static_cast<int>(caps->led_count);
    return indicator->SetRpmValues(1, static_cast<std::uint16_t>(leds), lit_leds(rpm, leds));
}

bool Device::setLedsDirect(std::uint8_t kind, const std::vector<std::uint32_t>& values) {
    const auto indicator = rpm_indicator();
    if (!indicator || !indicator->SetMode(0, nullptr)) {
        return false;
    }
    const std::vector<int> led_values(values.begin(), values.end());
    return indicator->SetLedValues(kind, static_cast<std::uint8_t>(values.size()), led_values);
}

bool Device::displayIsSupported() {
    return display() != nullptr;
}

bool Device::displaySetIdle() {
    const auto feature = display();
    return feature && feature->SetIdle();
}

bool Device::displayIsLayoutSupported(DisplayLayout layout) {
    const auto feature = display();
    if (!feature) {
        return false;
    }
    // A value outside the listed layouts falls through to false.
    switch (layout) {
    case DisplayLayout::A:
        return feature->IsLayoutASupported();
    case DisplayLayout::B:
        return feature->IsLayoutBSupported();
    case DisplayLayout::C:
        return feature->IsLayoutCSupported();
    case DisplayLayout::D:
        return feature->IsLayoutDSupported(nullptr);
    case DisplayLayout::E:
        return feature->IsLayoutESupported(nullptr);
    case DisplayLayout::F:
        return feature->IsLayoutFSupported(nullptr);
    case DisplayLayout::G:
        return feature->IsLayoutGSupported(nullptr);
    case DisplayLayout::H:
        return feature->IsLayoutHSupported(nullptr);
    case DisplayLayout::I:
        return feature->IsLayoutISupported(nullptr);
    case DisplayLayout::J:
        return feature->IsLayoutJSupported(nullptr);
    }
    return false;
}

bool Device::displaySetLayoutA() {
    const auto feature = display();
    return feature && feature->SetLayoutA();
}

bool Device::displaySetLayoutB() {
    const auto feature = display();
    return feature && feature->SetLayoutB();
}

// NaN is caught first because clamp would pass it through and lround's result for it is
// unspecified. Otherwise 0.5 gives 128, 1.2 gives 255 and -0.3 gives 0.
std::uint8_t Device::level_byte(float level) {
    if (std::isnan(level)) {
        return 0;
    }
    return static_cast<std::uint8_t>(std::lround(std::clamp(level, 0.0f, 1.0f) * 255.0f));
}

bool Device::displaySetLayout(const EscapeCommands::LayoutC& layout) {
    const auto feature = display();
    return feature && feature->SetLayoutC(level_byte(layout.level));
}

bool Device::displaySetLayout(const EscapeCommands::LayoutD& layout) {
    const auto feature = display();
    return feature &&
           feature->SetLayoutD({level_byte(layout.level1), level_byte(layout.level2), layout.text});
}

bool Device::displaySetLayout(const EscapeCommands::LayoutE& layout) {
    const auto feature = display();
    return feature && feature->SetLayoutE({level_byte(layout.level1), level_byte(layout.level2),
                                           layout.text1, layout.text2});
}

bool Device::displaySetLayout(const EscapeCommands::LayoutF& layout) {
    const auto feature = display();
    return feature && feature->SetLayoutF({layout.text1, layout.text2});
}

bool Device::displaySetLayout(const EscapeCommands::LayoutG& layout) {
    const auto feature = display();
    return feature && feature->SetLayoutG({layout.text1, layout.text2});
}

bool Device::displaySetLayout(const EscapeCommands::LayoutH& layout) {
    const auto feature = display();
    return feature && feature->SetLayoutH({layout.text1, layout.text2});
}

bool Device::displaySetLayout(const EscapeCommands::LayoutI& layout) {
    const auto feature = display();
    return feature && feature->SetLayoutI({layout.text1, layout.text2, layout.text3, layout.text4});
}

bool Device::displaySetLayout(const EscapeCommands::LayoutJ& layout) {
    const auto feature = display();
    return feature && feature->SetLayoutJ({layout.text1, layout.text2, layout.text3, layout.text4});
}

void Device::onExpiredForces(const std::vector<unsigned>& slots) {
    // Without a DirectInput device the expired slots are dropped, since there are no records to
    // stop.
    if (const auto device = direct_input()) {
        // Slots that no record holds are passed over; the rest still count.
        device->effects().stop_slots(slots);
    }
}

} // namespace Norv::Portix
