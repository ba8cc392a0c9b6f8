/*
 * Sends the root feature's three functions and decodes their replies. Each public call hands
 * kit::request_async a function number, parameters, a cache mode and optional match positions,
 * plus a decoder that turns the reply payload into a response record. The decoders are public
 * statics, so a payload can also be decoded without a feature object.
 */
#include "features/discovery/Feature0102Root.hpp"

#include <utility>

#include "features/framework/FeatureKit.hpp"

namespace portix {

namespace {

// Function numbers of the root feature: 0 looks up a feature id, 1 reads protocol capabilities, 2
// echoes the parameters back.
constexpr int kGetFeature = 0;
constexpr int kProtocolCapabilities = 1;
constexpr int kEcho = 2;

} // namespace

IFeature0102Root::GetFeatureResponse
Feature0102Root::DecodeGetFeature(const std::vector<Byte>& payload) {
    // Layout: bytes 0..1 are the big-endian feature id, byte 2 the index, bit 6 of byte 3 a type
    // flag, byte 4 the version and bytes 5..8 the big-endian feature value.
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
    // The feature id goes big-endian into two parameter bytes; for example, 0x0003 is sent as 00
    // 03.
    std::vector<Byte> params(2);
    payload::put_be16(params, 0, featureId);
    // The reply must repeat the feature id in its first two payload bytes.
    return kit::request_async(
        *this,
        {.function = kGetFeature, .params = params, .cache_mode = cacheMode, .match = {0, 1}},
        "decoding IFeature0102Root::GetFeature", &DecodeGetFeature);
}

future<IFeature0102Root::ProtocolCapabilitiesResponse> Feature0102Root::ProtocolCapabilities() {
    return kit::request_async(
        *this, {.function = kProtocolCapabilities, .cache_mode = kit::kCacheable},
        "decoding Feature0102Root::ProtocolCapabilities", &DecodeProtocolCapabilities);
}

// Echo asks for no caching and no reply matching, and its decoder returns the reply payload
// unchanged.
future<std::vector<Byte>> Feature0102Root::Echo(std::vector<Byte> params) {
    return kit::request_async(*this, {.function = kEcho, .params = std::move(params)}, "",
                              [](const std::vector<Byte>& p) { return p; });
}

} // namespace portix
