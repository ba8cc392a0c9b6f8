#pragma once

#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

// Crypto identifier (0x0021): the device's 32-byte identifier, read in two
// halves, and its regeneration. The identifier is never logged.
class IIFeature0021CryptoIdentifier {
public:
    // A regeneration that another program asked for.
    class RegenDetect {
    public:
        virtual void onRegenerateIdentifier(unsigned int /*softwareId*/) {}
        virtual ~RegenDetect() = default;
    };

    virtual ~IIFeature0021CryptoIdentifier() = default;
    // 32 bytes; a failed second half leaves the first 16 in `identifier`.
    virtual bool GetIdentifier(std::vector<Byte>* identifier) = 0;
    virtual bool RegenerateIdentifier() = 0;
};

class IFeature0021CryptoIdentifier : public IIFeature0021CryptoIdentifier,
                                     public Producer<IIFeature0021CryptoIdentifier::RegenDetect> {
public:
    ~IFeature0021CryptoIdentifier() override = default;
};

} // namespace portix
