/*
 * Implements the basic special-keys feature. The count and control-id queries are forwarded to the
 * special_keys helpers it shares with the 1B03 variant, and each long-enough device event becomes
 * a key-change report.
 */
#include "features/input/Feature1B00SpecialKeys.hpp"

#include "features/input/SpecialKeysRequests.hpp"

namespace portix {

Feature1B00SpecialKeys::Feature1B00SpecialKeys(int feature_id, int feature_index,
                                               std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature1B00SpecialKeys::GetCount(int* count) {
    return special_keys::get_count(*this, count);
}

bool Feature1B00SpecialKeys::GetCtrlIdInfo(int index, int* ctrlId, int* word2,
                                           std::uint8_t* byte4) {
    return special_keys::get_ctrl_id_info(*this, index, ctrlId, word2, byte4);
}

void Feature1B00SpecialKeys::onFeatureReport(unsigned /*event_index*/,
                                             const std::vector<Byte>& payload) {
    // The event index is ignored: any event of at least kKeyReportLength bytes is decoded by
    // special_keys::key_ids.
    if (payload.size() < special_keys::kKeyReportLength) {
        return;
    }
    kit::publish(*this, &KeyReport::onKeyChange, "Feature1B00SpecialKeys::KeyReport::onKeyChange",
                 special_keys::key_ids(payload));
}

} // namespace portix
