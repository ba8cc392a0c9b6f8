/*
 * Sends pairing-preparation data to a device asynchronously: every call returns a future rather
 * than blocking. All seven setters go through write, which forwards the function number and caller
 * bytes unchanged. GetPrepairingData instead decodes its reply into an id and data bytes.
 */
#include "features/power_lighting/Feature1816BleArcPrepairing.hpp"

#include <algorithm>

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers passed as .function; the five block writes use numbers 1 to 5.
constexpr int kSendPrepairingCommand = 0;
constexpr int kWriteBlock1 = 1;
constexpr int kWriteBlock2 = 2;
constexpr int kWriteBlock3 = 3;
constexpr int kWriteBlock4 = 4;
constexpr int kWriteBlock5 = 5;
constexpr int kSetPrepairingData = 6;
constexpr int kGetPrepairingData = 7;

// A short record reads as if the device had sent a full long report.
constexpr std::size_t kRecordBytes = 16;

} // namespace

Feature1816BleArcPrepairing::Feature1816BleArcPrepairing(int feature_id, int feature_index,
                                                         std::weak_ptr<IDevice> device,
                                                         int protocol_kind)
    : Feature(feature_id, feature_index, std::move(device), protocol_kind) {}

// The caller's bytes go out unchanged, with no length check, and the future carries no reply data.
future<void> Feature1816BleArcPrepairing::write(int function, std::vector<Byte> params) {
    return kit::request_async(*this, {.function = function, .params = std::move(params)}, "");
}

future<void> Feature1816BleArcPrepairing::SendPrepairingCommand(Byte a, Byte b) {
    return write(kSendPrepairingCommand, {a, b});
}

future<void> Feature1816BleArcPrepairing::WritePrepairingBlock1(std::vector<Byte> block) {
    return write(kWriteBlock1, std::move(block));
}

future<void> Feature1816BleArcPrepairing::WritePrepairingBlock2(std::vector<Byte> block) {
    return write(kWriteBlock2, std::move(block));
}

future<void> Feature1816BleArcPrepairing::WritePrepairingBlock3(std::vector<Byte> block) {
    return write(kWriteBlock3, std::move(block));
}

future<void> Feature1816BleArcPrepairing::WritePrepairingBlock4(std::vector<Byte> block) {
    return write(kWriteBlock4, std::move(block));
}

future<void> Feature1816BleArcPrepairing::WritePrepairingBlock5(std::vector<Byte> block) {
    return write(kWriteBlock5, std::move(block));
}

// The request is the id byte followed by the data bytes; for example, id 3 with 15 data bytes
// makes a 16-byte request.
future<void> Feature1816BleArcPrepairing::SetPrepairingData(PrepairingData record) {
    std::vector<Byte> params{record.id};
    params.insert(params.end(), record.data.begin(), record.data.end());
    return write(kSetPrepairingData, std::move(params));
}

future<PrepairingData> Feature1816BleArcPrepairing::GetPrepairingData(Byte id) {
    return kit::request_async(*this, {.function = kGetPrepairingData, .params = {id}}, "",
                              [](const std::vector<Byte>& p) {
                                  // max never shortens the reply: 10 bytes gives a slice length of
                                  // 16, and 20 bytes keeps all 20. Byte 0 becomes the id and the
                                  // rest becomes data.
                                  const auto length = std::max(p.size(), kRecordBytes);
                                  const auto record = payload::slice(p, 0, length);
                                  return PrepairingData{
                                      .id = record[0],
                                      .data = payload::tail(record, 1),
                                  };
                              });
}

} // namespace portix
