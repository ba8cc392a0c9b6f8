/*
 * Adds per-control reporting to the shared special-keys queries, with flags read and written by
 * control id. A reply to the reporting write that reaches onUnexpectedResponse becomes a
 * key-diverted report.
 */
#include "features/input/Feature1B03SpecialKeys.hpp"

#include "features/input/SpecialKeysRequests.hpp"

namespace portix {

namespace {

constexpr int kGetCtrlIdReporting = 4;
constexpr int kSetCtrlIdReporting = 5;

// Keeps the low 16 bits, high byte first: 0x00C3 gives 00 C3, and so does 0x100C3.
std::vector<Byte> ctrl_id_param(int ctrlId) {
    return {static_cast<Byte>(ctrlId >> 8), static_cast<Byte>(ctrlId)};
}

} // namespace

Feature1B03SpecialKeys::Feature1B03SpecialKeys(int feature_id, int feature_index,
                                               std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

bool Feature1B03SpecialKeys::GetCount(int* count) {
    return special_keys::get_count(*this, count);
}

bool Feature1B03SpecialKeys::GetCtrlIdInfo(int index, int* ctrlId, int* word2,
                                           std::uint8_t* byte4) {
    return special_keys::get_ctrl_id_info(*this, index, ctrlId, word2, byte4);
}

bool Feature1B03SpecialKeys::GetCtrlIdReporting(int ctrlId, std::uint8_t* reportingFlags) {
    const auto p = kit::request(
        *this, {.function = kGetCtrlIdReporting, .params = ctrl_id_param(ctrlId), .min_length = 3});
    if (!p) {
        return false;
    }
    // The flags are byte 2 of the reply, which must hold at least three bytes.
    kit::output(reportingFlags, payload::u8(*p, 2));
    return true;
}

bool Feature1B03SpecialKeys::SetCtrlIdReporting(int ctrlId, std::uint8_t reportingFlags) {
    // If the feature is not configured, this returns false and sends nothing, unlike the 1B04
    // form, which reports success.
    if (!ensure_configured()) {
        return false;
    }
    auto params = ctrl_id_param(ctrlId);
    // Three bytes: id high, id low, flags.
    params.push_back(reportingFlags);
    return kit::request(*this, {.function = kSetCtrlIdReporting, .params = params}).has_value();
}

void Feature1B03SpecialKeys::onFeatureReport(unsigned /*event_index*/,
                                             const std::vector<Byte>& payload) {
    // Same rule as 1B00: the index is ignored.
    if (payload.size() < special_keys::kKeyReportLength) {
        return;
    }
    kit::publish(*this, &KeyReport::onKeyChange, "Feature1B03SpecialKeys::KeyReport::onKeyChange",
                 special_keys::key_ids(payload));
}

void Feature1B03SpecialKeys::onUnexpectedResponse(unsigned function, unsigned software_id,
                                                  const std::vector<Byte>& payload) {
    // The echo's three bytes: a shorter one raises nothing.
    if (function != kSetCtrlIdReporting || payload.size() < 3) {
        return;
    }
    // The reply 00 C3 01 raises software_id, 0xC3 and true; only bit 0 of byte 2 is read.
    kit::publish(*this, &KeyReport::OnKeyDiverted,
                 "Feature1B03SpecialKeys::KeyReport::OnKeyDiverted", software_id,
                 static_cast<unsigned>(payload::be16(payload, 0)),
                 (payload::u8(payload, 2) & 0x01) != 0);
}

} // namespace portix
