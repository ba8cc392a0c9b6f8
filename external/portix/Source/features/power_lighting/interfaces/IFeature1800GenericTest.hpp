#pragma once

#include <cstdint>
#include <vector>

#include "core/Bytes.hpp"
#include "core/Producer.hpp"

namespace portix {

// Generic test (0x1800): raw test requests for test tools, and every device
// event of the feature passed on undecoded.
class IIFeature1800GenericTest {
public:
    class GenericResponse {
    public:
        virtual void onTestResponse(int /*event_index*/, const std::vector<Byte>& /*payload*/) {}
        virtual ~GenericResponse() = default;
    };

    virtual ~IIFeature1800GenericTest() = default;
    // Sends [test id, parameters...] with function 0; the reply must repeat
    // the test id (else CommandResponseInvalid). `reply` (may be null)
    // receives the whole payload. More than 15 parameter bytes do not fit one
    // request: false with Vxp20InvalidArgument, nothing sent.
    virtual bool RunTest(std::uint8_t test_id, std::vector<Byte> parameters,
                         std::vector<Byte>* reply) = 0;
};

class IFeature1800GenericTest : public IIFeature1800GenericTest,
                                public Producer<IIFeature1800GenericTest::GenericResponse> {
public:
    ~IFeature1800GenericTest() override = default;
};

} // namespace portix
