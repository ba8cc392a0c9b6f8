#pragma once

#include <mutex>
#include <optional>
#include <vector>

#include "features/framework/Feature.hpp"
#include "features/framework/FeatureCreator.hpp"
#include "features/gaming_audio/interfaces/IFeature8120GamingAttachments.hpp"

namespace portix {

class Feature8120GamingAttachments : public Feature,
                                     public FeatureCreator<Feature8120GamingAttachments>,
                                     public IFeature8120GamingAttachments {
public:
    Feature8120GamingAttachments(int feature_id, int feature_index, std::weak_ptr<IDevice> device,
                                 int protocol_kind);

    std::vector<AttachmentId> GetSupportedAttachments() override;
    std::vector<AttachmentId> GetAttachments() override;
    bool SetAttachments(const std::vector<AttachmentId>& ids) override;

    void onFeatureReport(unsigned event_index, const std::vector<Byte>& payload) override;

    // Count byte, then that many ids; a count beyond the payload gives an
    // empty list with the last error CommandResponseTooShort.
    static std::vector<AttachmentId> DecodeList(const std::vector<Byte>& payload);

private:
    // Held across the first fetch, so callers on several threads ask once.
    std::mutex supported_mutex_; // guards supported_
    std::optional<std::vector<AttachmentId>> supported_;
};

} // namespace portix
