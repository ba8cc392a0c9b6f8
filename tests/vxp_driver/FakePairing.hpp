// Pairing decided by the test: a library device and an interface path pair
// when the test said so.
#pragma once

#include "vxp_driver/wheel/IWheelPairing.hpp"

#include <mutex>
#include <set>
#include <string>
#include <utility>

namespace ffbtest::vxp {

class FakePairing : public Norv::Portix::IWheelPairing {
public:
    void pair(const portix::IDevice* device, std::wstring path) {
        std::lock_guard lock(pairs_mutex_);
        pairs_.insert({device, std::move(path)});
    }
    bool same_wheel(portix::IDevice& device, const std::wstring& path) override {
        std::lock_guard lock(pairs_mutex_);
        ++tests_;
        return pairs_.count({&device, path}) != 0;
    }
    int tests() {
        std::lock_guard lock(pairs_mutex_);
        return tests_;
    }

private:
    std::mutex pairs_mutex_; // guards both members
    std::set<std::pair<const portix::IDevice*, std::wstring>> pairs_;
    int tests_ = 0;
};

} // namespace ffbtest::vxp
