/*
 * Implements the driver's per-device record. Identity reads and writes go through a mutex. Gain
 * and the actuator switch are atomics whose changes are also posted to the driver thread. The
 * wheel's escape commands are bound once, at construction, to handlers that reach the driver
 * thread through a weak pointer. Handlers that only send something post a message and answer true;
 * handlers that ask something call a request method and answer false or empty when the thread is
 * gone. Every handler captures this, so the device cannot be copied and must stay at one address.
 */
#include "vxp_driver/directinput/DirectInputDevice.hpp"

#include <cmath>
#include <limits>

namespace Norv::DirectInput {

namespace {

using Layout = Portix::DisplayLayout;

// The rotation range DirectInput asks for, cut toward zero and kept within
// what the message carries.
std::uint32_t rotation_range(double degrees) {
    // Zero, negative values and NaN all fail this test, so each of them gives 0.
    if (!(degrees > 0))
        return 0;
    // Values at or past the largest 32-bit count saturate here instead of overflowing the cast.
    if (degrees >= static_cast<double>(std::numeric_limits<std::uint32_t>::max()))
        return std::numeric_limits<std::uint32_t>::max();
    // Fractions are dropped: 900.7 degrees becomes 900.
    return static_cast<std::uint32_t>(std::trunc(degrees));
}

} // namespace

// Members are initialized in declaration order. So thread_ is set before effects_ copies it, and
// serial_ is set before the escape handlers capture this.
Device::Device(std::uint32_t serial, DeviceInfo info, std::weak_ptr<Thread> thread)
    : thread_(std::move(thread)), serial_(serial), identity_(std::move(info)), effects_(thread_),
      escape_handlers_(bind_escape_handlers()) {
    // The effect store stamps every message it posts with this serial.
    effects_.set_serial_number(serial_);
}

DeviceInfo Device::info() const {
    const std::lock_guard lock(identity_mutex_);
    return identity_;
}

std::uint32_t Device::external_id() const {
    const std::lock_guard lock(identity_mutex_);
    return identity_.external_id;
}

bool Device::has_interface_path(const std::wstring& path) const {
    const std::lock_guard lock(identity_mutex_);
    return identity_.interface_path == path;
}

bool Device::same_device(const IDirectInputDevice& other) const {
    if (&other == this)
        return true;
    // Each identity is copied under its own lock in turn, so the two mutexes are never held
    // together.
    const DeviceInfo mine = info();
    const DeviceInfo theirs = other.info();
    return serial_ == other.serial_number() && mine.external_id == theirs.external_id &&
           mine.interface_path == theirs.interface_path &&
           IsEqualGUID(mine.instance, theirs.instance);
}

void Device::update_info(DeviceInfo info) {
    const std::lock_guard lock(identity_mutex_);
    identity_ = std::move(info);
}

void Device::set_gain(std::uint32_t gain) {
    gain_.store(gain);
    if (const auto thread = this->thread())
        thread->postUpdateGlobalGain(serial_, gain);
}

void Device::set_actuators(bool on) {
    actuators_on_.store(on);
    // Turning the actuators on resends the gain stored at that moment. For example, 7500 is sent
    // after a set_gain(7500) made while they were off.
    if (const auto thread = this->thread())
        thread->postUpdateGlobalGain(serial_, on ? gain_.load() : 0);
}

bool Device::escape(const DIEFFESCAPE* escape) const {
    if (escape == nullptr)
        return false;
    return escape_handlers_.decode(escape);
}

Wheel::EscapeCommands Device::bind_escape_handlers() {
    using Commands = Wheel::EscapeCommands;
    Commands handlers;
    // A handler that posts answers true as soon as the message is queued,
    // and also when the driver thread is gone.
    const auto posting = [this](auto post) {
        // The returned handler takes whatever record arguments its command has and hands them to
        // post along with the live thread. It returns true either way.
        return [this, post](const auto&... record) {
            if (const auto thread = this->thread())
                post(*thread, record...);
            return true;
        };
    };
    // Each layout query asks the thread about one layout and answers false when the thread is
    // gone.
    const auto layout_query = [this](Layout layout) {
        return [this, layout] {
            const auto thread = this->thread();
            return thread && thread->requestDisplayIsLayoutSupported(serial_, layout);
        };
    };
    // The tag only carries the record type, so one helper builds the posters for layouts C to J,
    // each with its own record.
    const auto set_layout = [this, posting](auto tag) {
        using Record = typename decltype(tag)::type;
        return posting([this](Thread& thread, const Record& record) {
            thread.postDisplaySetLayout(serial_, record);
        });
    };

    handlers.playLed = posting([this](Thread& thread, const Commands::Rpm& rpm) {
        // The RPM record is copied onto the heap for the message.
        thread.postPlayLed(serial_, std::make_unique<Commands::Rpm>(rpm));
    });
    handlers.setLedDirect = posting([this](Thread& thread, const Commands::LedConfig& config) {
        thread.postSetLedDirect(serial_, config);
    });
    handlers.getLedCaps = [this]() -> std::optional<Commands::LedCaps> {
        const auto thread = this->thread();
        // When the thread is gone the answer is empty, not a default set of capabilities.
        return thread ? thread->queryLedCaps(serial_) : std::nullopt;
    };
    handlers.getWheelAperture = [this]() -> std::optional<double> {
        const auto thread = this->thread();
        if (!thread)
            return std::nullopt;
        const std::optional<std::uint32_t> range = thread->requestWheelAperture(serial_);
        if (!range)
            return std::nullopt;
        // The thread reports a whole count, which is widened to the double the escape command
        // uses.
        return static_cast<double>(*range);
    };
    handlers.setWheelAperture = posting([this](Thread& thread, double degrees) {
        // DirectInput's degrees are reduced to a whole count before posting; -5 becomes 0.
        thread.postSetWheelAperture(serial_, rotation_range(degrees));
    });
    handlers.displayIsSupported = [this] {
        const auto thread = this->thread();
        return thread && thread->requestDisplayIsSupported(serial_);
    };
    handlers.displaySetIdle =
        posting([this](Thread& thread) { thread.postDisplaySetIdle(serial_); });
    handlers.displayIsLayoutASupported = layout_query(Layout::A);
    handlers.displayIsLayoutBSupported = layout_query(Layout::B);
    handlers.displayIsLayoutCSupported = layout_query(Layout::C);
    handlers.displayIsLayoutDSupported = layout_query(Layout::D);
    handlers.displayIsLayoutESupported = layout_query(Layout::E);
    handlers.displayIsLayoutFSupported = layout_query(Layout::F);
    handlers.displayIsLayoutGSupported = layout_query(Layout::G);
    handlers.displayIsLayoutHSupported = layout_query(Layout::H);
    handlers.displayIsLayoutISupported = layout_query(Layout::I);
    handlers.displayIsLayoutJSupported = layout_query(Layout::J);
    // Layouts A and B carry no record, unlike layouts C to J.
    handlers.displaySetLayoutA =
        posting([this](Thread& thread) { thread.postDisplaySetLayoutA(serial_); });
    handlers.displaySetLayoutB =
        posting([this](Thread& thread) { thread.postDisplaySetLayoutB(serial_); });
    handlers.displaySetLayoutC = set_layout(std::type_identity<Commands::LayoutC>{});
    handlers.displaySetLayoutD = set_layout(std::type_identity<Commands::LayoutD>{});
    handlers.displaySetLayoutE = set_layout(std::type_identity<Commands::LayoutE>{});
    handlers.displaySetLayoutF = set_layout(std::type_identity<Commands::LayoutF>{});
    handlers.displaySetLayoutG = set_layout(std::type_identity<Commands::LayoutG>{});
    handlers.displaySetLayoutH = set_layout(std::type_identity<Commands::LayoutH>{});
    handlers.displaySetLayoutI = set_layout(std::type_identity<Commands::LayoutI>{});
    handlers.displaySetLayoutJ = set_layout(std::type_identity<Commands::LayoutJ>{});
    return handlers;
}

} // namespace Norv::DirectInput
