#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

// Manufacturing mode (0x1801): raw commands for production tools, and every
// device event of the feature passed on undecoded.
class IIFeature1801ManufacturingMode {
public:
    class GenericResponse {
    public:
        virtual void onTestResponse(int /*event_index*/, const std::vector<Byte>& /*payload*/) {}
        virtual ~GenericResponse() = default;
    };

    virtual ~IIFeature1801ManufacturingMode() = default;
    // Sends the parameters unchanged with `function` (its low 4 bits) as the
    // function index; any non-empty reply is accepted and copied into `reply`
    // (may be null). Parameters longer than one request holds: false with
    // Vxp20InvalidArgument, nothing sent.
    virtual bool RunCommand(std::uint8_t function, std::vector<Byte> parameters,
                            std::vector<Byte>* reply) = 0;
};

class IFeature1801ManufacturingMode
    : public IIFeature1801ManufacturingMode,
      public Producer<IIFeature1801ManufacturingMode::GenericResponse> {
public:
    ~IFeature1801ManufacturingMode() override = default;
};

} // namespace portix
