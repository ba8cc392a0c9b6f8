#pragma once

#include <cstdint>
#include <string>

#include "core/Producer.hpp"
#include "core/future.hpp"

namespace portix {

// Device name (Arbalest 0x0101): the name a device carries, its factory
// default and the longest name it accepts, and the name changes it announces.
// Names are raw bytes behind one length byte: no character conversion, no
// terminator, embedded NULs kept.
class IIFeature0101DeviceName {
public:
    struct GetNameResponse {
        std::uint32_t byte0 = 0;
        std::string name;
    };
    struct GetDefaultNameResponse {
        std::string name;
    };

    class Event {
    public:
        virtual void onDeviceNameChange(std::string /*name*/) {}
        virtual ~Event() = default;
    };

    virtual ~IIFeature0101DeviceName() = default;
    virtual future<GetNameResponse> getName() = 0;
    // Sent whole, as [low eight bits of the length, bytes..., 0x00], without a
    // test against getMaxLength.
    virtual future<void> setName(std::string name) = 0;
    virtual future<GetDefaultNameResponse> getDefaultName() = 0;
    virtual future<int> getMaxLength() = 0;
};

class IFeature0101DeviceName : public IIFeature0101DeviceName,
                               public Producer<IIFeature0101DeviceName::Event> {
public:
    ~IFeature0101DeviceName() override = default;
};

} // namespace portix
