#pragma once

// What every feature class repeats, once: a request with the reply length it
// needs, synchronous or with a labelled decoding continuation, bounds-checked
// field access (payload::u8/be16/be32/le16/le32 and payload::put_*), optional
// outputs and events to subscribers. Feature0020ConfigChange is the example.
//
//   bool FeatureXXXX::GetLevels(std::uint8_t* level, std::uint16_t* mv) {
//       // Nothing, with the last error set: the request's own failure, or
//       // CommandResponseTooShort for fewer than 3 payload bytes.
//       const auto p = kit::request(*this, {.function = 0, .min_length = 3});
//       if (!p) return false;
//       kit::output(level, payload::u8(*p, 0));
//       kit::output(mv, payload::be16(*p, 1));
//       return true;
//   }
//   future<Levels> FeatureXXXX::getLevels() {
//       return kit::request_async(*this, {.function = 0, .cache_mode = kit::kCacheable},
//           "decoding FeatureXXXX::getLevels",
//           [](const std::vector<Byte>& p) { return Levels{payload::u8(p, 0)}; });
//   }
//   kit::publish(*this, &IIFeatureXXXX::Report::onLevel, "FeatureXXXX::Report::onLevel", level);
//
// A new class then adds its FEATURE_ROW to FeatureRegistrationTable.cpp.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Bytes.hpp"
#include "core/PortixException.hpp"
#include "core/Producer.hpp"
#include "core/future.hpp"
#include "core/immediate_executor.hpp"
#include "core/make_ready_future.hpp"
#include "device/interfaces/IDevice.hpp"
#include "features/framework/IIFeature.hpp"
#include "features/framework/PayloadReader.hpp"
#include "features/framework/PayloadWriter.hpp"
#include "features/framework/SyncWait.hpp"

namespace portix::kit {

// Cache mode of requests whose answers do not change while the device is
// attached (capabilities, counts, descriptors).
inline constexpr int kCacheable = 1;

// Parameter bytes one request holds: a long VXP 2.0 report less its 4 header
// bytes. A longer block would be framed into a report the transport cuts or
// refuses, so the device would not get what the caller gave.
inline constexpr std::size_t kMaxParams = 16;

// Whether caller-supplied parameters fit one request; when not, the thread's
// last error is Vxp20InvalidArgument and nothing is to be sent.
bool params_fit(const std::vector<Byte>& params);

// The asynchronous refusal of parameters that do not fit one request.
template <class T>
future<T> refuse_params() {
    return make_exceptional_future<T>(PortixExceptionVxp20InvalidArgument());
}

// One request of a feature function; fields in the order of their use, so
// designated initializers can name only what differs from the defaults.
struct Call {
    int function = 0;
    std::vector<Byte> params = {};
    int cache_mode = 0;
    // Payload bytes the decoder reads; a shorter reply is CommandResponseTooShort.
    std::size_t min_length = 0;
    // Offsets of the parameters that the reply must repeat.
    std::vector<std::uint32_t> match = {};
    // Asynchronous requests only.
    RequestCheck check = {};
    int priority = 0;
    unsigned options = 0;
};

// Sends and waits. The payload, or nothing with the thread's last error set:
// the request's failure, or CommandResponseTooShort for a short payload.
std::optional<std::vector<Byte>> request(IIFeature& feature, const Call& call);

// Decodes a pending reply in the continuation `label` on `on`: a future of
// decoder(payload). The request's failure passes through; a payload shorter
// than min_length fails with PortixExceptionCommandResponseTooShort.
template <class Decode>
auto decode(future<std::vector<Byte>> reply, const char* label, Decode decoder,
            std::size_t min_length = 0, executor on = immediate_executor())
    -> future<std::invoke_result_t<Decode&, const std::vector<Byte>&>> {
    reply.via(std::move(on));
    return reply.then(
        [decoder = std::move(decoder), min_length](future<std::vector<Byte>> done) mutable {
            const auto payload = done.get();
            if (payload.size() < min_length) {
                throw PortixExceptionCommandResponseTooShort();
            }
            return decoder(payload);
        },
        label);
}

// The asynchronous request: decoded on the thread that completes it.
template <class Decode>
auto request_async(IIFeature& feature, Call call, const char* label, Decode decoder) {
    auto reply =
        feature.send_async(call.function, call.params, call.cache_mode, std::move(call.check),
                           std::move(call.match), call.priority, call.options);
    return decode(std::move(reply), label, std::move(decoder), call.min_length);
}

// The asynchronous request whose reply must arrive but is not read.
inline future<void> request_async(IIFeature& feature, Call call, const char* label) {
    return request_async(feature, std::move(call), label, [](const std::vector<Byte>&) {});
}

// The version a feature class reports before its device has told it.
inline constexpr int kUnknownVersion = 255;

// The version the device's root feature (of protocol kind `root_kind`) reports
// for `feature_id`, for classes that ask it on first use instead of taking it
// from discovery. Blocking. `cached` keeps the answer and holds
// kUnknownVersion until a lookup succeeds, so a later call asks again; callers
// that ask at once may each look it up, and all store the same value.
int root_version(IIFeature& feature, std::uint16_t feature_id, int root_kind,
                 std::atomic<int>& cached);

// An optional output: written when the caller gave a place for it.
template <class T, class V>
void output(T* out, const V& value) {
    if (out != nullptr) {
        *out = static_cast<T>(value);
    }
}

// Posts handler(args...) under `label` to every subscriber of the event
// interface E of `owner`, on the executor each subscribed with. The arguments
// are copied into the posted calls.
template <class Owner, class E, class... Params, class... Args>
void publish(Owner& owner, void (E::*handler)(Params...), const char* label, Args&&... args) {
    Producer<E>& producer = owner;
    producer.notify([handler, ... values = std::decay_t<Args>(std::forward<Args>(args))](
                        E* subscriber) { (subscriber->*handler)(values...); },
                    label);
}

} // namespace portix::kit
