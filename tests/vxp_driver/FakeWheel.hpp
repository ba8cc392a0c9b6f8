// A wheel that writes every call into a log and answers as the test set it
// up. One operation may be held at a gate to keep the driver thread busy.
#pragma once

#include "tests/vxp_driver/CallLog.hpp"
#include "vxp_driver/wheel/IWheel.hpp"

#include <functional>
#include <memory>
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

    bool resetAllEffects() override { return call("resetAllEffects()"); }
    bool updateEffect(std::uint32_t handle) override {
        return call("updateEffect(" + std::to_string(handle) + ")");
    }
    bool updateEffectState(std::uint32_t handle) override {
        return call("updateEffectState(" + std::to_string(handle) + ")");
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

private:
    bool call(const std::string& text) {
        log_->add(text);
        if (text == held_call) {
            gate->hold();
        }
        return true;
    }

    std::shared_ptr<CallLog> log_;
};

} // namespace ffbtest::vxp
