#pragma once

#include "core/safe_executor.hpp"

#include <memory>

namespace portix {

// Runs jobs on `target` only while `owner` lives: a job whose owner is gone
// when it starts fails with capture_expired. Owns nothing.
class weak_executor : public safe_executor {
public:
    weak_executor(const executor& target, std::weak_ptr<void> owner);
    ~weak_executor() override = default;
};

} // namespace portix
