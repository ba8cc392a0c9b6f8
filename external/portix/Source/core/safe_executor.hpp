#pragma once

#include "core/executor.hpp"

namespace portix {

// Handle type for executors whose jobs are bound to a thread, an owner's
// lifetime or a scope; producers keep each subscriber's executor in this form.
// Adds no state: made from any executor handle, it shares the implementation.
class safe_executor : public executor {
public:
    safe_executor() = default;
    safe_executor(const executor& other) : executor(other) {}
    safe_executor(const safe_executor&) = default;
    safe_executor& operator=(const safe_executor&) = default;
    ~safe_executor() override = default;
};

} // namespace portix
