#pragma once

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

// Sidetone (0x8300): the sidetone byte and a second sidetone setting (read as
// one byte, written as two), and sidetone changes made on the device.
class IIFeature8300Sidetone {
public:
    class Report {
    public:
        virtual void onSidetoneChangeEvent(unsigned int, unsigned int, unsigned int) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature8300Sidetone() = default;
    virtual bool getSidetone(unsigned int& value) = 0;
    virtual bool setSidetone(const Byte& value) = 0;
    virtual bool getSidetoneState(unsigned int& value) = 0;
    virtual bool setSidetoneState(const Byte& first, const Byte& second) = 0;
};

class IFeature8300Sidetone : public IIFeature8300Sidetone,
                             public Producer<IIFeature8300Sidetone::Report> {
public:
    ~IFeature8300Sidetone() override = default;
};

} // namespace portix
