#pragma once

#include <cstdint>

namespace portix {

// Persistent remappable actions (0x1C00): entries of the device's persistent
// remapping table. Every output is required; it is preset before the request
// and keeps its preset when the operation fails. A failed request is
// reported as Failure, a short reply as CommandResponseTooShort.
class IFeature1C00PersistentRemappableAction {
public:
    // All ones until a reply fills it.
    struct ActionEntry {
        std::uint32_t word0 = 0xFFFFFFFF;
        std::uint8_t byte2 = 0xFF;
        std::uint8_t byte3 = 0xFF;
        std::uint32_t word4 = 0xFFFFFFFF;
        std::uint8_t byte6 = 0xFF;
        std::uint8_t byte7 = 0xFF;
    };

    virtual ~IFeature1C00PersistentRemappableAction() = default;
    virtual bool GetCount(int* count) = 0;
    virtual bool GetInfo(int* info0, int* info1) = 0;
    virtual bool GetActionId(int index, int selector, int* actionId) = 0;
    virtual bool GetAction(int word0, int byte2, ActionEntry* entry) = 0;
    virtual bool SetAction(int word0, int byte2, int byte3, int word4, int byte6) = 0;
    virtual bool ResetAction(int word0, int byte2) = 0;
    virtual bool ResetAll(int selector) = 0;
};

} // namespace portix
