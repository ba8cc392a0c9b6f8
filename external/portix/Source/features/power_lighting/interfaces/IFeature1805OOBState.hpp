#pragma once

namespace portix {

// Out-of-box state (0x1805): one parameterless command.
class IFeature1805OOBState {
public:
    virtual ~IFeature1805OOBState() = default;
    // Reports nothing; the request's last error is left as it set it.
    virtual void SetOOBState() = 0;
};

} // namespace portix
