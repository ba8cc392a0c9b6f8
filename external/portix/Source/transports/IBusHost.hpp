#pragma once

#include "core/IJobQueueAccess.hpp"
#include "device/interfaces/ConfigItem.hpp"

namespace portix {

// What the buses that wrap other buses need of the device manager that made
// them: its job queue (the IJobQueueAccess executor, where they do their
// work), its configuration options, and the place where failures that no
// caller sees are published.
class IBusHost : public virtual IJobQueueAccess {
public:
    ~IBusHost() override = default;

    // The value of a configuration option (false when unset).
    virtual bool config_value(ConfigItem item) = 0;
    // Publishes the calling thread's last error, when one is set, as coming
    // from `source`.
    virtual void unreported_error(const char* source) = 0;
};

} // namespace portix
