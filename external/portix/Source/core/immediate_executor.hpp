#pragma once

#include "core/executor.hpp"

namespace portix {

// The process-wide executor over one immediate_impl, made on first use.
executor immediate_executor();

} // namespace portix
