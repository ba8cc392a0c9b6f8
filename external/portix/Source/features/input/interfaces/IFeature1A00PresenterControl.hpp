#pragma once

#include <cstdint>

namespace portix {

// Presenter control (0x1A00): a 16-bit value and a block of settings (11 bytes
// written, up to 10 read). Null outputs are skipped.
class IFeature1A00PresenterControl {
public:
    virtual ~IFeature1A00PresenterControl() = default;
    virtual bool GetPresenterValue(std::uint16_t* value) = 0;
    virtual bool SetPresenterValue(std::uint16_t v, std::uint8_t w) = 0;
    virtual bool SetPresenterSettings(std::uint8_t a, std::uint8_t b, std::uint16_t c,
                                      std::uint8_t d, std::uint16_t e, std::uint8_t f,
                                      std::uint8_t g, std::uint8_t h, std::uint8_t i) = 0;
    // h is written only from a reply of 10 bytes or more.
    virtual bool GetPresenterSettings(std::uint8_t* a, std::uint16_t* b, std::uint8_t* c,
                                      std::uint16_t* d, std::uint8_t* e, std::uint8_t* f,
                                      std::uint8_t* g, std::uint8_t* h) = 0;
};

} // namespace portix
