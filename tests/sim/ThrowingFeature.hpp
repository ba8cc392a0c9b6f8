// A feature whose report hooks throw what the report asks for: the first
// payload byte chooses the exception. Tests of report routing use it to see
// that what a feature's decoder throws loses only its own report.
#pragma once

#include "core/PortixException.hpp"
#include "features/framework/Feature.hpp"

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace ffbtest {

// What a hook throws, chosen by the first payload byte.
enum Throw : std::uint8_t {
    kNothing = 0,
    kOutOfRange = 1,
    kRuntimeError = 2,
    kPortixException = 3,
    kNoStandardException = 4,
};

inline void throw_as(std::uint8_t what) {
    switch (what) {
    case kOutOfRange:
        throw std::out_of_range("count beyond the payload");
    case kRuntimeError:
        throw std::runtime_error("not enough data sent by device");
    case kPortixException:
        throw portix::PortixExceptionFailure("undecodable");
    case kNoStandardException:
        throw 42;
    default:
        return;
    }
}

// Records every call of its report and echo hooks, then throws as the payload asks.
class ThrowingFeature : public portix::Feature {
public:
    using Feature::Feature;

    void onFeatureReport(unsigned, const std::vector<portix::Byte>& payload) override {
        note("report " + std::to_string(payload.at(0)));
        throw_as(payload.at(0));
    }
    void onUnexpectedResponse(unsigned, unsigned,
                              const std::vector<portix::Byte>& payload) override {
        note("echo " + std::to_string(payload.at(0)));
        throw_as(payload.at(0));
    }

    // The hooks' calls in order; the reading thread makes them.
    std::vector<std::string> calls() const {
        std::lock_guard lock(calls_mutex_);
        return calls_;
    }

private:
    void note(std::string call) {
        std::lock_guard lock(calls_mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex calls_mutex_; // guards calls_
    std::vector<std::string> calls_;
};

} // namespace ffbtest
