/*
 * Callers reach a feature through these calls. send and send_matching block, fill the response
 * vector and report success as a bool. send_async and send_no_response_async return futures, and
 * build_request only produces frame bytes. The accessors give what the device recorded for the
 * feature. FeatureReport's handlers do nothing by default, so a subscriber overrides only the
 * events it needs.
 */
#pragma once

// The pure feature interface: the request calls and attributes that every
// feature object offers, and the event interface of every feature.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/Bytes.hpp"
#include "core/future.hpp"
#include "device/interfaces/IDevice.hpp"

namespace portix {

class Feature;

class IIFeature {
public:
    class FeatureReport {
    public:
        virtual void onFeatureReport(int /*event_index*/, const std::vector<Byte>& /*payload*/) {}
        virtual void onUnexpectedResponse(unsigned /*function*/, unsigned /*software_id*/,
                                          const std::vector<Byte>& /*payload*/) {}
        virtual void onShutdown() {}
        virtual ~FeatureReport() = default;
    };

    virtual ~IIFeature() = default;
    virtual int feature_id() = 0;
    virtual bool send(int function, const std::vector<Byte>& params, std::vector<Byte>& response,
                      unsigned cache_mode) = 0;
    // match_positions are offsets into params whose bytes the reply must repeat; the vector is
    // taken by value so callers can move it in.
    virtual bool send_matching(int function, const std::vector<Byte>& params,
                               std::vector<Byte>& response, unsigned cache_mode,
                               std::vector<std::uint32_t> match_positions) = 0;
    virtual future<void> send_no_response_async(int function, const std::vector<Byte>& params) = 0;
    virtual bool build_request(int function, const std::vector<Byte>& params,
                               std::vector<Byte>& out) = 0;
    virtual future<std::vector<Byte>> send_async(int function, const std::vector<Byte>& params,
                                                 int cache_mode, RequestCheck check,
                                                 std::vector<std::uint32_t> match_positions,
                                                 int priority, unsigned options) = 0;
    virtual bool configured() = 0;
    virtual std::shared_ptr<IDevice> device() = 0;
    virtual bool type_bit7() = 0;
    virtual bool type_bit6() = 0;
    virtual bool type_bit5() = 0;
    virtual bool type_bit4() = 0;
    virtual int feature_index() = 0;
    virtual int version() = 0;
    virtual unsigned feature_value() = 0;
    virtual int protocol_kind() = 0;
    // Returns the concrete Feature; feature_cast goes through it to reach the shared owner before
    // its dynamic_pointer_cast.
    virtual std::shared_ptr<Feature> shared_from_this() = 0;
};

} // namespace portix
