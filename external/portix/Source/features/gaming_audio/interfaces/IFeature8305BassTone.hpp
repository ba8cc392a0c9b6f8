#pragma once

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

// Bass tone (0x8305): the bass tone byte and its changes made on the device.
class IIFeature8305BassTone {
public:
    class Report {
    public:
        virtual void onBassToneChangeEvent(unsigned int) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature8305BassTone() = default;
    virtual bool getBassTone(unsigned int& value) = 0;
    virtual bool setBassTone(const Byte& value) = 0;
};

class IFeature8305BassTone : public IIFeature8305BassTone,
                             public Producer<IIFeature8305BassTone::Report> {
public:
    ~IFeature8305BassTone() override = default;
};

} // namespace portix
