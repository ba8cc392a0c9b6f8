#pragma once

#include "vxp_driver/messages/MessageId.hpp"

#include <cstdint>
#include <optional>
#include <typeinfo>

namespace Norv::Message {

// A setting of one wheel that a message leaves behind on it. Messages that
// set the same setting overwrite each other on the wheel, so the last one
// handled decides what the wheel ends in.
enum class WheelSetting { Gain, RotationRange, Leds, Display };

struct SettingOfWheel {
    std::uint32_t serial;
    WheelSetting setting;
    bool operator==(const SettingOfWheel&) const = default;
};

// One piece of work for the driver thread. Equal messages (same kind, same
// key fields) replace each other while queued.
class Base {
public:
    explicit Base(std::uint32_t id) : id_(id) {}
    Base(const Base&) = delete;
    Base& operator=(const Base&) = delete;
    virtual ~Base() = default;

    std::uint32_t id() const { return id_; }
    virtual bool equals(const Base& other) const = 0;
    // The wheel setting this message overwrites, if any.
    virtual std::optional<SettingOfWheel> sets() const { return std::nullopt; }

protected:
    // The other message as this kind, when it is exactly this kind with the
    // same id; otherwise null.
    template <class Kind>
    static const Kind* same_kind(const Kind& self, const Base& other) {
        const auto* kind = dynamic_cast<const Kind*>(&other);
        if (kind == nullptr || typeid(other) != typeid(self) || other.id() != self.id()) {
            return nullptr;
        }
        return kind;
    }

private:
    const std::uint32_t id_;
};

} // namespace Norv::Message
