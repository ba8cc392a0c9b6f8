// Every operation of every feature interface of the registration table, as a
// call that takes its arguments from fuzz bytes: the requests whose replies a
// feature decodes.
#pragma once

#include "features/framework/IFeature.hpp"
#include "fuzz/support/FuzzInput.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace fuzzing {

// Argument bytes of one call.
using ArgSource = FuzzInput;

using FeatureCall = std::function<void(portix::IFeature&, ArgSource&)>;

struct FeatureRow {
    unsigned id;
    int kind;
    std::vector<FeatureCall> calls;
};

// The rows of the registration table, in its order.
const std::vector<FeatureRow>& feature_rows();

} // namespace fuzzing
