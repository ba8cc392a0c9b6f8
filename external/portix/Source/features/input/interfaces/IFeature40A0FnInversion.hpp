#pragma once

namespace portix {

// Fn inversion (0x40A0): whether the Fn key's meaning is inverted.
class IFeature40A0FnInversion {
public:
    virtual ~IFeature40A0FnInversion() = default;
    // Inverted when the low nibble of the reply is 1.
    virtual bool GetFnInversion(bool& inverted) = 0;
    virtual bool SetFnInversion(bool inverted) = 0;
};

} // namespace portix
