#pragma once

// Gaming attachments (0x8120): which attachments a device supports and which
// are in place, setting the attachment list, and changes as events.

#include <cstdint>
#include <vector>

#include "core/Producer.hpp"

namespace portix {

class IIFeature8120GamingAttachments {
public:
    // The device's attachment ids, passed through unchanged.
    enum AttachmentId : std::uint8_t {};

    class Report {
    public:
        virtual void onAttachmentChanged(const std::vector<AttachmentId>& /*attached*/) {}
        virtual ~Report() = default;
    };

    virtual ~IIFeature8120GamingAttachments() = default;
    // Asked of the device once: later calls answer from the first good reply.
    virtual std::vector<AttachmentId> GetSupportedAttachments() = 0;
    virtual std::vector<AttachmentId> GetAttachments() = 0;
    // Refused before sending when an id is not supported or more ids are
    // given than one request carries.
    virtual bool SetAttachments(const std::vector<AttachmentId>& ids) = 0;
};

class IFeature8120GamingAttachments : public IIFeature8120GamingAttachments,
                                      public Producer<IIFeature8120GamingAttachments::Report> {
public:
    ~IFeature8120GamingAttachments() override = default;
};

} // namespace portix
