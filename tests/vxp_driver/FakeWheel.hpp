// A wheel that writes every call into a log and answers as the test set it
// up. One operation may be held at a gate to keep the driver thread busy, and
// the answer to one effect update or state change may be kept back, as a slow
// wheel's, while the driver thread goes on.
#pragma once

#include "core/future.hpp"
#include "tests/vxp_driver/CallLog.hpp"
#include "vxp_driver/wheel/IWheel.hpp"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

namespace ffbtest::vxp {

class FakeWheel : public Norv::Portix::IWheel {
public:
    using Layout = Norv::Portix::DisplayLayout;

    explicit FakeWheel(std::shared_ptr<CallLog> log) : log_(std::move(log)) {}

    // ---- what the wheel answers ----
    bool display = false;
    std::function<bool(Layout)> layout_supported = [](Layout) { return false; };
    std::variant<std::uint32_t, std::string> aperture = std::string("not set");
    std::optional<EscapeCommands::LedCaps> caps;
    // Calls whose text equals this wait at the gate.
    std::string held_call;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    // The answer to the effect call whose text equals this stays out until
    // release_answer().
    std::string held_answer;

    bool resetAllEffects() override { return call("resetAllEffects()"); }
    bool updateEffect(std::uint32_t handle) override {
        return call("updateEffect(" + std::to_string(handle) + ")");
    }
    bool updateEffectState(std::uint32_t handle) override {
        return call("updateEffectState(" + std::to_string(handle) + ")");
    }
    portix::future<void> sendEffectUpdate(std::uint32_t handle) override {
        updateEffect(handle);
        return answer("updateEffect(" + std::to_string(handle) + ")");
    }
    portix::future<void> sendEffectState(std::uint32_t handle) override {
        updateEffectState(handle);
        return answer("updateEffectState(" + std::to_string(handle) + ")");
    }
    bool destroyEffect(std::uint32_t handle) override {
        return call("destroyEffect(" + std::to_string(handle) + ")");
    }
    bool setGlobalGain(std::uint32_t gain) override {
        return call("setGlobalGain(" + std::to_string(gain) + ")");
    }
    bool setWheelAperture(std::uint32_t range) override {
        return call("setWheelAperture(" + std::to_string(range) + ")");
    }
    std::variant<std::uint32_t, std::string> getWheelAperture() override {
        call("getWheelAperture()");
        return aperture;
    }
    bool playLeds(const EscapeCommands::Rpm& rpm) override {
        std::ostringstream text;
        text << "playLeds(" << rpm.rpm << "," << rpm.first_led_rpm << "," << rpm.red_line_rpm
             << ")";
        return call(text.str());
    }
    bool setLedsDirect(std::uint8_t kind, const std::vector<std::uint32_t>& values) override {
        std::string text = "setLedsDirect(" + std::to_string(kind);
        for (const auto value : values) {
            text += "," + std::to_string(value);
        }
        return call(text + ")");
    }
    std::optional<EscapeCommands::LedCaps> ledCaps() override {
        call("ledCaps()");
        return caps;
    }
    bool displayIsSupported() override {
        call("displayIsSupported()");
        return display;
    }
    bool displaySetIdle() override { return call("displaySetIdle()"); }
    bool displayIsLayoutSupported(Layout layout) override {
        call(std::string("displayIsLayoutSupported(") +
             static_cast<char>('A' + static_cast<int>(layout)) + ")");
        return layout_supported(layout);
    }
    bool displaySetLayoutA() override { return call("displaySetLayout(A)"); }
    bool displaySetLayoutB() override { return call("displaySetLayout(B)"); }
    bool displaySetLayout(const EscapeCommands::LayoutC& l) override {
        return call("displaySetLayout(C," + std::to_string(l.level) + ")");
    }
    bool displaySetLayout(const EscapeCommands::LayoutD& l) override {
        return call("displaySetLayout(D," + l.text + ")");
    }
    bool displaySetLayout(const EscapeCommands::LayoutE& l) override {
        return call("displaySetLayout(E," + l.text1 + "," + l.text2 + ")");
    }
    bool displaySetLayout(const EscapeCommands::LayoutF& l) override {
        return call("displaySetLayout(F," + l.text1 + ")");
    }
    bool displaySetLayout(const EscapeCommands::LayoutG& l) override {
        return call("displaySetLayout(G," + l.text1 + ")");
    }
    bool displaySetLayout(const EscapeCommands::LayoutH& l) override {
        return call("displaySetLayout(H," + l.text1 + ")");
    }
    bool displaySetLayout(const EscapeCommands::LayoutI& l) override {
        return call("displaySetLayout(I," + l.text4 + ")");
    }
    bool displaySetLayout(const EscapeCommands::LayoutJ& l) override {
        return call("displaySetLayout(J," + l.text4 + ")");
    }

    // Whether the held answer was asked for within a few seconds.
    bool wait_answer_asked() {
        std::unique_lock lock(answer_mutex_);
        return answer_asked_.wait_for(lock, std::chrono::seconds(10), [this] { return asked_; });
    }
    // Lets the held answer go; one asked for later comes at once.
    void release_answer() {
        std::unique_ptr<portix::promise<void>> held;
        {
            std::lock_guard lock(answer_mutex_);
            released_ = true;
            held = std::move(held_);
        }
        if (held) {
            held->set_value();
        }
    }

private:
    portix::future<void> answer(const std::string& text) {
        std::lock_guard lock(answer_mutex_);
        if (text != held_answer || released_ || asked_) {
            return portix::make_ready_future();
        }
        asked_ = true;
        held_ = std::make_unique<portix::promise<void>>();
        answer_asked_.notify_all();
        return held_->get_future();
    }

    bool call(const std::string& text) {
        log_->add(text);
        if (text == held_call) {
            gate->hold();
        }
        return true;
    }

    std::shared_ptr<CallLog> log_;
    std::mutex answer_mutex_; // guards held_, asked_ and released_
    std::condition_variable answer_asked_;
    std::unique_ptr<portix::promise<void>> held_;
    bool asked_ = false;
    bool released_ = false;
};

} // namespace ffbtest::vxp
