#pragma once

// The base of every feature class: frames calls of a feature's functions into
// request frames, hands them to the owning device, checks the replies and
// delivers the device's reports for the feature's index to its subscribers.
//
// Request frame: [report id, 0xFF, feature index, function << 4 | software id,
// parameters...]. The report id is 0x10, or 0x11 once the frame is longer than
// 7 bytes; for protocol kind 5 (VLP) the replying operations use 0x13, which the
// device request fragments (option 8).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

#include "core/Bytes.hpp"
#include "core/future.hpp"
#include "device/interfaces/IDevice.hpp"
#include "features/framework/IFeature.hpp"

namespace portix {

class FeatureRegistry;

class Feature : public IFeature, public std::enable_shared_from_this<Feature> {
public:
    // Makes a feature object of one class from (feature id, feature index,
    // device, protocol kind), inside a shared pointer.
    using Creator = std::function<std::shared_ptr<IFeature>(int, int, std::weak_ptr<IDevice>, int)>;

    // Protocol kinds: of a feature, of a device's feature table and of the
    // `kind` of IDevice's feature lookups. kAllKinds, in lookups only, is
    // every kind together; VXP 1.0 devices have no features.
    static constexpr int kAllKinds = 1;
    static constexpr int kProtocolVxp10 = 2;
    static constexpr int kProtocolVxp20 = 3;
    static constexpr int kProtocolArbalest = 4;
    static constexpr int kProtocolVlp = 5;

    Feature(int feature_id, int feature_index, std::weak_ptr<IDevice> device, int protocol_kind);
    ~Feature() override;

    int feature_id() override;
    bool send(int function, const std::vector<Byte>& params, std::vector<Byte>& response,
              unsigned cache_mode) override;
    bool send_matching(int function, const std::vector<Byte>& params, std::vector<Byte>& response,
                       unsigned cache_mode, std::vector<std::uint32_t> match_positions) override;
    future<void> send_no_response_async(int function, const std::vector<Byte>& params) override;
    bool build_request(int function, const std::vector<Byte>& params,
                       std::vector<Byte>& out) override;
    future<std::vector<Byte>> send_async(int function, const std::vector<Byte>& params,
                                         int cache_mode, RequestCheck check,
                                         std::vector<std::uint32_t> match_positions, int priority,
                                         unsigned options) override;
    bool configured() override;
    std::shared_ptr<IDevice> device() override;
    bool type_bit7() override;
    bool type_bit6() override;
    bool type_bit5() override;
    bool type_bit4() override;
    int feature_index() override;
    int version() override;
    unsigned feature_value() override;
    int protocol_kind() override;
    std::shared_ptr<Feature> shared_from_this() override;

    // Hooks for feature classes; called after the subscribers' jobs were posted.
    virtual void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload);
    virtual void onUnexpectedResponse(unsigned function, unsigned software_id,
                                      const std::vector<Byte>& payload);
    virtual void onShutdown();

    void dispatch_report(unsigned event_index, const std::vector<Byte>& payload);
    void dispatch_unexpected_response(unsigned function, unsigned software_id,
                                      const std::vector<Byte>& payload);
    void dispatch_shutdown();
    bool ensure_configured();
    void clear_configured();

    // Filled in by the device core from the discovery reply right after it
    // made the feature.
    void set_type_bits(bool bit7, bool bit6, bool bit5, bool bit4);
    void set_version(int version);
    void set_feature_value(unsigned value);

    // The registry of feature classes.
    static FeatureRegistry& registry();
    static void register_creator(const std::type_info& type, int feature_id, Creator creator,
                                 int protocol_kind);
    static std::shared_ptr<IFeature> create_registered(int feature_id, int feature_index,
                                                       std::weak_ptr<IDevice> device,
                                                       int protocol_kind);
    static std::shared_ptr<IFeature> create(int feature_id, int feature_index,
                                            std::weak_ptr<IDevice> device, int protocol_kind);
    static unsigned feature_id_for_type(int protocol_kind, const std::type_info& type);

private:
    std::vector<Byte> make_frame(IDevice& device, int function, const std::vector<Byte>& params,
                                 Byte report_id) const;
    bool send_sync(int function, const std::vector<Byte>& params, std::vector<Byte>& response,
                   unsigned cache_mode, std::vector<std::uint32_t> match_positions,
                   bool keep_length);

    bool type_bit7_ = false;
    bool type_bit6_ = false;
    bool type_bit5_ = false;
    bool type_bit4_ = false;
    int version_ = 0;
    unsigned feature_value_ = 0;
    int feature_id_;
    int feature_index_;
    std::weak_ptr<IDevice> device_;
    std::atomic<bool> configured_{false};
    int protocol_kind_;
};

} // namespace portix
