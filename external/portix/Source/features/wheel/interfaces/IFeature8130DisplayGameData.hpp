#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace portix {

// Display game data (0x8130): the small display of a wheel, on which a game
// shows live data in one of up to ten layouts, A to J. The wheel announces
// which layouts it has, under which id, and how many characters each text
// field holds; the feature reads that list once. Texts longer than their field
// are cut, shorter ones zero-filled. Every operation is synchronous; a set
// operation of a layout the wheel lacks sends nothing and returns false.
class IIFeature8130DisplayGameData {
public:
    // Levels are 0..255; texts one byte per character.
    struct LayoutDContent {
        std::uint8_t level1 = 0;
        std::uint8_t level2 = 0;
        std::string text;
    };
    struct LayoutEContent {
        std::uint8_t level1 = 0;
        std::uint8_t level2 = 0;
        std::string text1;
        std::string text2;
    };
    struct LayoutFContent {
        std::string text1;
        std::string text2;
    };
    struct LayoutGContent {
        std::string text1;
        std::string text2;
    };
    struct LayoutHContent {
        std::string text1;
        std::string text2;
    };
    struct LayoutIContent {
        std::string text1;
        std::string text2;
        std::string text3;
        std::string text4;
    };
    struct LayoutJContent {
        std::string text1;
        std::string text2;
        std::string text3;
        std::string text4;
    };

    // The field lengths of a layout, in the order of its record's texts.
    using OneLength = std::array<unsigned, 1>;
    using TwoLengths = std::array<unsigned, 2>;
    using FourLengths = std::array<unsigned, 4>;

    virtual ~IIFeature8130DisplayGameData() = default;

    // Back to the display's idle screen.
    virtual bool SetIdle() = 0;
    virtual bool IsLayoutASupported() = 0;
    virtual bool SetLayoutA() = 0;
    virtual bool IsLayoutBSupported() = 0;
    virtual bool SetLayoutB() = 0;
    virtual bool IsLayoutCSupported() = 0;
    virtual bool SetLayoutC(std::uint8_t level) = 0;
    // The lengths are written only for a supported layout and a non-null pointer.
    virtual bool IsLayoutDSupported(OneLength* lengths) = 0;
    virtual bool SetLayoutD(const LayoutDContent& content) = 0;
    virtual bool IsLayoutESupported(TwoLengths* lengths) = 0;
    virtual bool SetLayoutE(const LayoutEContent& content) = 0;
    virtual bool IsLayoutFSupported(TwoLengths* lengths) = 0;
    virtual bool SetLayoutF(const LayoutFContent& content) = 0;
    virtual bool IsLayoutGSupported(TwoLengths* lengths) = 0;
    virtual bool SetLayoutG(const LayoutGContent& content) = 0;
    virtual bool IsLayoutHSupported(TwoLengths* lengths) = 0;
    virtual bool SetLayoutH(const LayoutHContent& content) = 0;
    virtual bool IsLayoutISupported(FourLengths* lengths) = 0;
    virtual bool SetLayoutI(const LayoutIContent& content) = 0;
    virtual bool IsLayoutJSupported(FourLengths* lengths) = 0;
    virtual bool SetLayoutJ(const LayoutJContent& content) = 0;
};

class IFeature8130DisplayGameData : public IIFeature8130DisplayGameData {
public:
    ~IFeature8130DisplayGameData() override = default;
};

} // namespace portix
