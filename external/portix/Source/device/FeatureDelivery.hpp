#pragma once

// The last step of report routing: a report the device routed to a feature
// reaches the feature's hooks here. Whatever a hook throws ends at this step.

#include "core/Bytes.hpp"

#include <memory>
#include <vector>

namespace portix {

class IFeature;

// A report the device sent on its own (software id 0) for `feature`, at least
// 20 bytes long: to the feature's report hooks, as event bytes[3] >> 4.
void deliver_feature_report(const std::shared_ptr<IFeature>& feature,
                            const std::vector<Byte>& report);

// A reply to a request another software id sent, for `feature`, at least 20
// bytes long: to the feature's unexpected-response hooks.
void deliver_unexpected_response(const std::shared_ptr<IFeature>& feature,
                                 const std::vector<Byte>& report);

} // namespace portix
