#pragma once

#include <cstdint>

#include "core/Producer.hpp"

namespace portix {

// Switch and keep-alive (0x0008): two 16-bit keep-alive values, the one a
// host sets, the keep-alive itself, and the device's report that it timed out.
class IIFeature0008SwitchAndKeepAlive {
public:
    class Event {
    public:
        virtual void onKeepAliveTimeout() {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature0008SwitchAndKeepAlive() = default;
    virtual bool GetKeepAliveInfo(std::uint16_t* first, std::uint16_t* second) = 0;
    virtual bool SetKeepAlive(std::uint16_t value, std::uint16_t* result) = 0;
    virtual bool KeepAlive() = 0;
};

class IFeature0008SwitchAndKeepAlive : public IIFeature0008SwitchAndKeepAlive,
                                       public Producer<IIFeature0008SwitchAndKeepAlive::Event> {
public:
    ~IFeature0008SwitchAndKeepAlive() override = default;
};

} // namespace portix
