/*
 * Implements IFeature0102Root, which the registration table lists as feature 0x0102 of protocol
 * kind 5. Each request sends a function number and its parameters through send_async, then chains
 * a static decoder that turns the reply payload into a response struct. The decoders read through
 * the payload helpers, so a short reply gives zero fields rather than an error.
 */
#include "features/Feature0102Root.hpp"

#include <utility>

#include "core/immediate_executor.hpp"
#include "features/PayloadReader.hpp"

namespace portix {

namespace {

constexpr int kGetFeature = 0;
constexpr int kProtocolCapabilities = 1;
constexpr int kEcho = 2;

} // namespace

// Reads a 9-byte layout: the id big-endian in bytes 0-1, the index in byte 2, bit 6 of byte 3, the
// version in byte 4, and the value in bytes 5-8. For example, bytes 00 05 03 40 01 give id 5,
// index 3, typeBit6 true and version 1.
IFeature0102Root::GetFeatureResponse
Feature0102Root::DecodeGetFeature(const std::vector<Byte>& payload) {
    GetFeatureResponse r;
    r.featureId = payload::be16(payload, 0);
    r.featureIndex = payload::u8(payload, 2);
    r.typeBit6 = ((payload::u8(payload, 3) >> 6) & 1) != 0;
    r.version = payload::u8(payload, 4);
    r.featureValue = payload::be32(payload, 5);
    return r;
}

IFeature0102Root::ProtocolCapabilitiesResponse
Feature0102Root::DecodeProtocolCapabilities(const std::vector<Byte>& payload) {
    ProtocolCapabilitiesResponse r;
    r.byte0 = payload::u8(payload, 0);
    r.byte1 = payload::u8(payload, 1);
    r.bits = payload::be32(payload, 2);
    return r;
}

future<IFeature0102Root::GetFeatureResponse> Feature0102Root::GetFeature(std::uint16_t featureId,
                                                                         int cacheMode) {
    // The reply must repeat the feature id in its first two payload bytes.
    auto reply =
        send_async(kGetFeature, {static_cast<Byte>(featureId >> 8), static_cast<Byte>(featureId)},
                   cacheMode, RequestCheck{}, {0, 1}, 0, 0);
    // Decoding then runs on the thread that completes the reply, without a hop to another
    // executor.
    reply.via(immediate_executor());
    return reply.then([](future<std::vector<Byte>> done) { return DecodeGetFeature(done.get()); },
                      "decoding IFeature0102Root::GetFeature");
}

future<IFeature0102Root::ProtocolCapabilitiesResponse> Feature0102Root::ProtocolCapabilities() {
    auto reply = send_async(kProtocolCapabilities, {}, 1, RequestCheck{}, {}, 0, 0);
    reply.via(immediate_executor());
    return reply.then(
        [](future<std::vector<Byte>> done) { return DecodeProtocolCapabilities(done.get()); },
        "decoding Feature0102Root::ProtocolCapabilities");
}

future<std::vector<Byte>> Feature0102Root::Echo(std::vector<Byte> params) {
    auto reply = send_async(kEcho, params, 0, RequestCheck{}, {}, 0, 0);
    reply.via(immediate_executor());
    return reply.then([](future<std::vector<Byte>> done) { return done.get(); }, "");
}

} // namespace portix
