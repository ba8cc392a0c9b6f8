#pragma once

// Pedal status (0x8135): the state of each pedal the wheel knows.

#include <cstdint>
#include <vector>

namespace portix {

class IIFeature8135PedalStatus {
public:
    struct PedalState {
        std::uint32_t pedal = 0;
        std::uint32_t status = 0;

        friend bool operator==(const PedalState&, const PedalState&) = default;
    };

    virtual ~IIFeature8135PedalStatus() = default;
    // `list` must not be null; it is left as it was when the answer cannot
    // hold the count it announces (false, last error Success).
    virtual bool getPedalStatus(std::vector<PedalState>* list) = 0;
};

class IFeature8135PedalStatus : public IIFeature8135PedalStatus {
public:
    ~IFeature8135PedalStatus() override = default;
};

} // namespace portix
