// What the wheel plays: a small model of a wheel's effect table, fed with the
// 0x8123 frames the wheel received and when, that tells the force on the rim
// at any time. The wheel is held still, a quarter turn to the right, so that
// the spring pulls back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vxpdemo {

using Bytes = std::vector<std::uint8_t>;

class WheelModel {
public:
    // Where the rim is held, -1 (full left) to 1 (full right).
    static constexpr double kPosition = 0.25;

    // One frame of feature 0x8123 (function, parameters) at `ms`; returns
    // what it said, in words.
    std::string take(double ms, int function, const Bytes& params);
    // The force on the rim at `ms` from what was taken so far, -1 to 1
    // (positive pushes right).
    double force(double ms) const;

private:
    struct Effect {
        int type = 0;
        Bytes record;
        int state = 1;    // 1 stopped, 2 playing, 3 paused
        double since = 0; // when it last started
    };
    struct Change {
        double ms;
        std::map<int, Effect> table;
        double gain;
    };
    const Change* at(double ms) const;

    std::map<int, Effect> table_;
    double gain_ = 1.0;
    std::vector<Change> history_;
};

} // namespace vxpdemo
