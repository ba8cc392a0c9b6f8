// Stands in for the driver thread behind an effect store: keeps every message
// the store posts, in order.
#pragma once

#include "vxp_driver/directinput/IEffectMessages.hpp"

#include <cstdint>
#include <mutex>
#include <ostream>
#include <utility>
#include <vector>

namespace ffbtest::vxp {

// One message as it was posted. The defaulted equality lets a test compare whole recorded
// sequences, and operator<< below gives readable output when they differ.
struct PostedEffectMessage {
    enum class Kind { ResetAll, Update, UpdateState, Destroy };
    Kind kind;
    std::uint32_t serial;
    std::uint32_t handle; // 0 for ResetAll

    bool operator==(const PostedEffectMessage&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const PostedEffectMessage& m) {
    // The array is indexed by the enum's underlying value, so its order must stay the same as the
    // declaration order of Kind.
    static const char* const names[] = {"ResetAll", "Update", "UpdateState", "Destroy"};
    return out << names[static_cast<int>(m.kind)] << "(" << m.serial << ", " << m.handle << ")";
}

// Each post override appends one message under the mutex, in call order. Messages posted on the
// driver thread can then be taken from the test thread without tearing.
class RecordingEffectMessages : public Norv::DirectInput::IEffectMessages {
public:
    using Kind = PostedEffectMessage::Kind;

    void postResetAllEffects(std::uint32_t serial) override { add({Kind::ResetAll, serial, 0}); }
    void postUpdateEffect(std::uint32_t serial, std::uint32_t handle) override {
        add({Kind::Update, serial, handle});
    }
    void postUpdateEffectState(std::uint32_t serial, std::uint32_t handle) override {
        add({Kind::UpdateState, serial, handle});
    }
    void postDestroyEffect(std::uint32_t serial, std::uint32_t handle) override {
        add({Kind::Destroy, serial, handle});
    }

    // Hands the messages over and forgets them.
    std::vector<PostedEffectMessage> take() {
        std::lock_guard lock(messages_mutex_);
        // std::exchange returns the recorded vector and leaves an empty one, both under the lock
        // that add takes. A message posted at the same moment therefore lands in this batch or the
        // next one, never in neither.
        return std::exchange(messages_, {});
    }

private:
    void add(PostedEffectMessage message) {
        std::lock_guard lock(messages_mutex_);
        messages_.push_back(message);
    }

    std::mutex messages_mutex_; // guards messages_
    std::vector<PostedEffectMessage> messages_;
};

} // namespace ffbtest::vxp
