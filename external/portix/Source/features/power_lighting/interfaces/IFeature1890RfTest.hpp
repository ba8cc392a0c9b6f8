#pragma once

namespace portix {

// RF test (0x1890): radio test requests with fixed parameter layouts. Each
// configures the device first; a channel above 78 or a selector of 16 is
// refused without a request and without a last error.
class IFeature1890RfTest {
public:
    virtual ~IFeature1890RfTest() = default;
    // `result` = payload bytes 0-1, big-endian.
    virtual bool RfTestFunction0(int value32, int byte4, int channel, int selector, int byte7,
                                 int byte8, int value16, int byte11, int byte12, int* result) = 0;
    virtual bool RfTestFunction1(int channel, int selector, int value16, int byte4, int byte5) = 0;
    virtual bool RfTestFunction2(int channel, int selector, int value16, int byte4, int byte5) = 0;
    virtual bool RfTestFunction3(int channel, int channel2, int selector, int byte3, int byte4,
                                 int byte5, int value16) = 0;
    virtual bool RfTestFunction4(int channel, int channel2, int selector, int byte3, int byte4,
                                 int byte5, int value16) = 0;
    virtual bool RfTestFunction5(int value32, int byte4, int channel, int selector, int byte7,
                                 int byte8, int value16, int byte11, int byte12) = 0;
    virtual bool RfTestFunction6(int value32, int byte4, int channel, int selector, int byte7,
                                 int value16, int byte10) = 0;
    virtual bool RfTestFunction7(int channel, int selector, int value16, int byte4, int byte5) = 0;
};

} // namespace portix
