#pragma once

// Mouse button spy (0x8110): button states reported while spying is on, and
// the 16-entry button remapping.

#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

class IIFeature8110MouseButtonSpy {
public:
    class Report {
    public:
        virtual void onButtonReport(unsigned short /*buttons*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature8110MouseButtonSpy() = default;
    virtual bool GetButtonCount(int* count) = 0;
    virtual bool StartSpy() = 0;
    virtual bool StopSpy() = 0;
    // `map` comes back with exactly 16 entries.
    virtual bool GetRemapping(std::vector<Byte>& map) = 0;
    // Entries past the sixteenth are ignored; missing ones map button i to i + 1.
    virtual bool SetRemapping(const std::vector<Byte>& map) = 0;
};

class IFeature8110MouseButtonSpy : public IIFeature8110MouseButtonSpy,
                                   public Producer<IIFeature8110MouseButtonSpy::Report> {
public:
    ~IFeature8110MouseButtonSpy() override = default;
};

} // namespace portix
