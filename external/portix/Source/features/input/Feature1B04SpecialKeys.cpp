/*
 * Implements the 1B04 special-keys feature in asynchronous form first. Each Async method builds
 * parameters and hands them to kit::request_async with a description and, for queries, a decoder
 * from reply bytes to a response struct. The blocking methods wait on those futures and copy
 * fields to the caller's pointers only on success. Device events are split by index into key, raw
 * XY, key-event and raw-wheel reports. Replies to the reporting write that reach
 * onUnexpectedResponse become key-diverted reports.
 */
#include "features/input/Feature1B04SpecialKeys.hpp"

#include "core/sync_get.hpp"
#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers for the six requests; functions 0, 4 and 5 are sent without parameters.
constexpr int kGetCount = 0;
constexpr int kGetCtrlIdInfo = 1;
constexpr int kGetCtrlIdReporting = 2;
constexpr int kSetCtrlIdReporting = 3;
constexpr int kGetCapabilities = 4;
constexpr int kResetAllReportSettings = 5;

// Shortest event accepted at all; key-event lists need more.
constexpr std::size_t kEventLength = 8;
constexpr std::size_t kKeyEventPairs = 5;

// Low 16 bits, high byte first: 0x0050 gives 00 50.
std::vector<Byte> be16_param(int value) {
    return {static_cast<Byte>(value >> 8), static_cast<Byte>(value)};
}

// Signed view of a big-endian word: 0x80 0x00 gives -32768.
int signed16(const std::vector<Byte>& p, std::size_t offset) {
    return static_cast<std::int16_t>(payload::be16(p, offset));
}

// Four big-endian ids from bytes 0 to 7, which the eight-byte minimum covers.
std::vector<unsigned> four_ctrl_ids(const std::vector<Byte>& p) {
    return {payload::be16(p, 0), payload::be16(p, 2), payload::be16(p, 4), payload::be16(p, 6)};
}

// A synchronous form: a failure of the wait is the thread's last error.
template <class T>
bool wait(future<T> pending, T& out) {
    // The callers here read out only after this returns true.
    return wait_into(std::move(pending), out);
}

bool wait(future<void> pending) {
    return sync_get(std::move(pending));
}

} // namespace

Feature1B04SpecialKeys::Feature1B04SpecialKeys(int feature_id, int feature_index,
                                               std::weak_ptr<IDevice> device, int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

future<IIFeature1B04SpecialKeys::GetCountResponse> Feature1B04SpecialKeys::GetCountAsync() {
    // The count, control-info and capabilities requests are marked kCacheable; the reporting query
    // and both writes are not.
    return kit::request_async(
        *this, {.function = kGetCount, .cache_mode = kit::kCacheable},
        "decoding Feature1B04SpecialKeys::GetCountResponse",
        [](const std::vector<Byte>& p) { return GetCountResponse{payload::u8(p, 0)}; });
}

future<IIFeature1B04SpecialKeys::GetCtrlIdInfoResponse>
Feature1B04SpecialKeys::GetCtrlIdInfoAsync(int index) {
    return kit::request_async(
        *this,
        {.function = kGetCtrlIdInfo,
         .params = {static_cast<Byte>(index)},
         .cache_mode = kit::kCacheable},
        "decoding Feature1B04SpecialKeys::GetCtrlIdInfoResponse", [](const std::vector<Byte>& p) {
            // Decoded layout: ctrlId at 0 to 1, word2 at 2 to 3, then single bytes 4 to 8.
            return GetCtrlIdInfoResponse{
                payload::be16(p, 0), payload::be16(p, 2), payload::u8(p, 4), payload::u8(p, 5),
                payload::u8(p, 6),   payload::u8(p, 7),   payload::u8(p, 8)};
        });
}

future<IIFeature1B04SpecialKeys::GetCtrlIdReportingResponse>
Feature1B04SpecialKeys::GetCtrlIdReportingAsync(int ctrlId) {
    return kit::request_async(*this,
                              {.function = kGetCtrlIdReporting, .params = be16_param(ctrlId)},
                              "decoding Feature1B04SpecialKeys::GetCtrlIdReportingResponse",
                              [](const std::vector<Byte>& p) {
                                  // Reply bytes 0 and 1 are skipped; the flags are at 2, a
                                  // big-endian value at 3 to 4 and the extra byte at 5.
                                  return GetCtrlIdReportingResponse{
                                      payload::u8(p, 2), payload::be16(p, 3), payload::u8(p, 5)};
                              });
}

future<void> Feature1B04SpecialKeys::SetCtrlIdReportingAsync(int ctrlId,
                                                             std::uint8_t reportingFlags,
                                                             int reportingValue,
                                                             std::uint8_t reportingExtra) {
    // Because the ready future counts as success, the blocking SetCtrlIdReporting returns true
    // here too.
    if (!ensure_configured()) {
        // Not ours to change: nothing is sent, and that is no failure.
        return make_ready_future();
    }
    // Six bytes: id, flags, value, extra. ctrlId 0x0050, flags 0x03, value 0x00D4 and extra 0 give
    // 00 50 03 00 D4 00.
    auto params = be16_param(ctrlId);
    params.push_back(reportingFlags);
    const auto value = be16_param(reportingValue);
    params.insert(params.end(), value.begin(), value.end());
    params.push_back(reportingExtra);
    // With no decoder, the future only tells whether the request succeeded.
    return kit::request_async(*this, {.function = kSetCtrlIdReporting, .params = params},
                              "ignore 1B04 SET_REPORTING result");
}

future<IIFeature1B04SpecialKeys::GetCapabilitiesResponse>
Feature1B04SpecialKeys::GetCapabilitiesAsync() {
    return kit::request_async(
        *this, {.function = kGetCapabilities, .cache_mode = kit::kCacheable},
        "decoding Feature1B04SpecialKeys::GetCapabilitiesResponse",
        [](const std::vector<Byte>& p) { return GetCapabilitiesResponse{payload::u8(p, 0)}; });
}

future<void> Feature1B04SpecialKeys::ResetAllReportSettingsAsync() {
    // Sends no parameters and, like the reporting write, decodes nothing.
    return kit::request_async(*this, {.function = kResetAllReportSettings},
                              "ignore 1B04 RESET_ALL_REPORT_SETTINGS result");
}

bool Feature1B04SpecialKeys::GetCount(int* count) {
    GetCountResponse r;
    // *count is written only after the wait succeeds.
    if (!wait(GetCountAsync(), r)) {
        return false;
    }
    kit::output(count, r.count);
    return true;
}

bool Feature1B04SpecialKeys::GetCtrlIdInfo(unsigned index, unsigned* ctrlId, unsigned* word2,
                                           std::uint8_t* byte4, unsigned* byte5, unsigned* byte6,
                                           std::uint8_t* byte7, std::uint8_t* byte8) {
    GetCtrlIdInfoResponse r;
    // index is cast to int and then to one byte, so only its low eight bits reach the device.
    if (!wait(GetCtrlIdInfoAsync(static_cast<int>(index)), r)) {
        return false;
    }
    kit::output(ctrlId, r.ctrlId);
    kit::output(word2, r.word2);
    kit::output(byte4, r.byte4);
    kit::output(byte5, r.byte5);
    kit::output(byte6, r.byte6);
    kit::output(byte7, r.byte7);
    kit::output(byte8, r.byte8);
    return true;
}

bool Feature1B04SpecialKeys::GetCtrlIdReporting(unsigned ctrlId, std::uint8_t* reportingFlags,
                                                unsigned* reportingValue,
                                                std::uint8_t* reportingExtra) {
    GetCtrlIdReportingResponse r;
    // ctrlId likewise keeps only its low 16 bits on the wire.
    if (!wait(GetCtrlIdReportingAsync(static_cast<int>(ctrlId)), r)) {
        return false;
    }
    kit::output(reportingFlags, r.reportingFlags);
    kit::output(reportingValue, r.reportingValue);
    kit::output(reportingExtra, r.reportingExtra);
    return true;
}

bool Feature1B04SpecialKeys::GetCapabilities(int* capabilities) {
    GetCapabilitiesResponse r;
    if (!wait(GetCapabilitiesAsync(), r)) {
        return false;
    }
    kit::output(capabilities, r.capabilities);
    return true;
}

bool Feature1B04SpecialKeys::SetCtrlIdReporting(unsigned ctrlId, std::uint8_t reportingFlags,
                                                int reportingValue, std::uint8_t reportingExtra) {
    // Returns what sync_get reports for the write's future, including true when the feature is not
    // configured.
    return wait(SetCtrlIdReportingAsync(static_cast<int>(ctrlId), reportingFlags, reportingValue,
                                        reportingExtra));
}

bool Feature1B04SpecialKeys::ResetAllReportSettings() {
    return wait(ResetAllReportSettingsAsync());
}

void Feature1B04SpecialKeys::onFeatureReport(unsigned event_index,
                                             const std::vector<Byte>& payload) {
    // Every event needs eight bytes first; index 3 and indices above 4 raise nothing.
    if (payload.size() < kEventLength) {
        return;
    }
    switch (event_index) {
    case 0:
        kit::publish(*this, &KeyReport::onKeyChange,
                     "Feature1B04SpecialKeys::KeyReport::onKeyChange", four_ctrl_ids(payload));
        break;
    case 1:
        // Two signed words: 00 0A FF F6 gives 10 and -10.
        kit::publish(*this, &RawXYReport::onRawXY, "Feature1B04SpecialKeys::RawXYReport::onRawXY",
                     signed16(payload, 0), signed16(payload, 2));
        break;
    case 2: {
        // Five [id high, id low, event] triples; the device core hands on 16
        // bytes, a shorter payload raises nothing rather than inventing pairs.
        if (payload.size() < 3 * kKeyEventPairs) {
            return;
        }
        std::vector<unsigned> ids;
        std::vector<unsigned> events;
        // Triple i starts at 3 * i. The last one, i = 4, takes its id from bytes 12 to 13 and its
        // event from byte 14, so 15 bytes suffice.
        for (std::size_t i = 0; i < kKeyEventPairs; ++i) {
            ids.push_back(payload::be16(payload, 3 * i));
            events.push_back(payload::u8(payload, 3 * i + 2));
        }
        kit::publish(*this, &KeyReport::onKeyEvents,
                     "Feature1B04SpecialKeys::KeyReport::onKeyChange", ids, events);
        break;
    }
    case 4: {
        // In the head byte, bit 4 is the flag and the low four bits an unsigned value, so 0x13
        // gives true and 3, and bits 5 to 7 are dropped. The signed word follows at bytes 1 to 2.
        const auto head = payload::u8(payload, 0);
        kit::publish(*this, &RawWheelReport::onRawWheel,
                     "Feature1B04SpecialKeys::RawWheelReport::onRawWheel", (head & 0x10) != 0,
                     static_cast<unsigned>(head & 0x0F), signed16(payload, 1));
        break;
    }
    default:
        break;
    }
}

void Feature1B04SpecialKeys::onUnexpectedResponse(unsigned function, unsigned software_id,
                                                  const std::vector<Byte>& payload) {
    // The echo's five bytes: a shorter one raises nothing.
    if (function != kSetCtrlIdReporting || payload.size() < 5) {
        return;
    }
    // The echo 00 50 03 00 D4 raises software_id, 0x50, true for bit 1, true for bit 0 and 0xD4.
    const auto flags = payload::u8(payload, 2);
    kit::publish(*this, &KeyReport::OnKeyDiverted,
                 "Feature1B04SpecialKeys::KeyReport::OnKeyDiverted", software_id,
                 static_cast<unsigned>(payload::be16(payload, 0)), (flags & 0x02) != 0,
                 (flags & 0x01) != 0, static_cast<unsigned>(payload::be16(payload, 3)));
}

} // namespace portix
