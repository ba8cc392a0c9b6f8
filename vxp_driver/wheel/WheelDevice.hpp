#pragma once

#include "core/Subscriber.hpp"
#include "core/safe_executor.hpp"
#include "features/wheel/interfaces/IFeature8123ForceFeedback.hpp"
#include "vxp_driver/directinput/Effect.hpp"
#include "vxp_driver/directinput/EffectParameters.hpp"
#include "vxp_driver/directinput/IDirectInputDevice.hpp"
#include "vxp_driver/wheel/IWheel.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace portix {
class IDevice;
class IFeature807ARpmIndicator;
class IFeature8130DisplayGameData;
} // namespace portix

namespace Norv::Portix {

// One wheel: the DirectInput device DirectInput announced, tied to the
// library's device of the same wheel, with the wheel's force-feedback, RPM
// indicator and display features. Turns the driver's effect records into
// downloads to the wheel's slots and marks effects stopped when the wheel
// says they ran out. Runs on the driver thread, except ledCaps and the
// accessors, which DirectInput's threads call too; the members are guarded
// for them.
class Device : public IWheel,
               public portix::Subscriber<portix::IIFeature8123ForceFeedback::ForceNotification>,
               public std::enable_shared_from_this<Device> {
public:
    using ForceFeedback = portix::IFeature8123ForceFeedback;
    using RpmIndicator = portix::IFeature807ARpmIndicator;
    using Display = portix::IFeature8130DisplayGameData;

    // A wheel known to DirectInput only, so far.
    static std::shared_ptr<Device>
    from_direct_input(const std::shared_ptr<DirectInput::IDirectInputDevice>& direct_input);
    // A wheel made from a library device: fetches its three features and
    // subscribes to expired forces on `events`. Null when the device has
    // none of the features.
    static std::shared_ptr<Device> from_portix(const std::shared_ptr<portix::IDevice>& device,
                                               const portix::safe_executor& events);
    ~Device() override;

    // Ties a library device to a wheel that had none: fetches its features,
    // subscribes to its expired forces and downloads every effect afresh.
    void attach_portix(const std::shared_ptr<portix::IDevice>& device,
                       const portix::safe_executor& events);
    // The library device is gone: its device, force feedback and RPM
    // indicator go; the display, the caches and the subscription stay.
    void clear_portix();
    void set_direct_input(const std::shared_ptr<DirectInput::IDirectInputDevice>& device);
    void clear_direct_input();

    std::shared_ptr<DirectInput::IDirectInputDevice> direct_input() const;
    std::shared_ptr<portix::IDevice> portix_device() const;
    // Neither a library device nor an announced DirectInput device.
    bool empty() const;

    // ---- IWheel ----
    bool resetAllEffects() override;
    bool updateEffect(std::uint32_t handle) override;
    bool updateEffectState(std::uint32_t handle) override;
    portix::future<void> sendEffectUpdate(std::uint32_t handle) override;
    portix::future<void> sendEffectState(std::uint32_t handle) override;
    bool destroyEffect(std::uint32_t handle) override;
    bool setGlobalGain(std::uint32_t gain) override;
    bool setWheelAperture(std::uint32_t range) override;
    std::variant<std::uint32_t, std::string> getWheelAperture() override;
    bool playLeds(const EscapeCommands::Rpm& rpm) override;
    bool setLedsDirect(std::uint8_t kind, const std::vector<std::uint32_t>& values) override;
    std::optional<EscapeCommands::LedCaps> ledCaps() override;
    bool displayIsSupported() override;
    bool displaySetIdle() override;
    bool displayIsLayoutSupported(DisplayLayout layout) override;
    bool displaySetLayoutA() override;
    bool displaySetLayoutB() override;
    bool displaySetLayout(const EscapeCommands::LayoutC& layout) override;
    bool displaySetLayout(const EscapeCommands::LayoutD& layout) override;
    bool displaySetLayout(const EscapeCommands::LayoutE& layout) override;
    bool displaySetLayout(const EscapeCommands::LayoutF& layout) override;
    bool displaySetLayout(const EscapeCommands::LayoutG& layout) override;
    bool displaySetLayout(const EscapeCommands::LayoutH& layout) override;
    bool displaySetLayout(const EscapeCommands::LayoutI& layout) override;
    bool displaySetLayout(const EscapeCommands::LayoutJ& layout) override;

    // ---- the wheel's expired-force events ----
    void onExpiredForces(const std::vector<unsigned>& slots) override;

    // A display level 0..1 as the wheel's byte: clamped, rounded.
    static std::uint8_t level_byte(float level);
    // How many of `leds` LEDs are lit at `rpm`.
    static std::uint16_t lit_leds(const EscapeCommands::Rpm& rpm, int leds);

    Device() = default;

private:
    void take_features(const std::shared_ptr<portix::IDevice>& device, bool with_display,
                       const portix::safe_executor& events);
    std::shared_ptr<ForceFeedback> force_feedback() const;
    std::shared_ptr<RpmIndicator> rpm_indicator() const;
    std::shared_ptr<Display> display() const;
    // Force feedback and a live DirectInput device, or nothing.
    std::pair<std::shared_ptr<ForceFeedback>, std::shared_ptr<DirectInput::IDirectInputDevice>>
    effect_parties() const;
    // The record's parameters as the wheel gets them.
    DirectInput::EffectParameters sent_parameters(const DirectInput::Effect& record) const;
    // The LED count and format, read once and kept.
    std::optional<EscapeCommands::LedCaps> led_caps(const std::shared_ptr<RpmIndicator>& rpm);

    mutable std::mutex members_mutex_; // guards the six members below
    std::weak_ptr<DirectInput::IDirectInputDevice> direct_input_;
    std::shared_ptr<portix::IDevice> portix_;
    std::shared_ptr<ForceFeedback> force_;
    std::shared_ptr<RpmIndicator> rpm_;
    std::shared_ptr<Display> display_;
    int product_id_ = 0;

    std::mutex caps_mutex_; // guards caps_
    std::optional<EscapeCommands::LedCaps> caps_;
    std::vector<std::uint8_t> modes_; // driver thread only
};

} // namespace Norv::Portix
