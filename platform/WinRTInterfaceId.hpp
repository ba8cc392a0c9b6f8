#pragma once
// Interface ids of parameterized runtime interfaces. A generic interface such
// as IAsyncOperation<BluetoothLEDevice> has no id of its own in any header:
// the runtime derives it from the instance's type signature, a text such as
// "pinterface({9fc2b0bb-e446-44e2-aa61-9cab8f636af2};rc(...;{...}))", as a
// name-based (version 5, SHA-1) UUID in the runtime's own namespace. The
// runtime asks our delegates and collections for exactly these ids, so they
// are computed the same way here.
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace platform::winrt {

// SHA-1 of a byte string (only what the id derivation needs).
inline std::array<std::uint8_t, 20> sha1(std::string_view data) {
    std::uint32_t h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    std::string message(data);
    const std::uint64_t bit_length = static_cast<std::uint64_t>(data.size()) * 8u;
    message.push_back(static_cast<char>(0x80));
    while (message.size() % 64 != 56) {
        message.push_back('\0');
    }
    for (int shift = 56; shift >= 0; shift -= 8) {
        message.push_back(static_cast<char>((bit_length >> shift) & 0xFF));
    }
    const auto rotl = [](std::uint32_t v, int n) { return (v << n) | (v >> (32 - n)); };
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            const auto byte = [&](int k) {
                return static_cast<std::uint32_t>(static_cast<std::uint8_t>(
                    message[block + static_cast<std::size_t>(4 * i + k)]));
            };
            w[i] = (byte(0) << 24) | (byte(1) << 16) | (byte(2) << 8) | byte(3);
        }
        for (int i = 16; i < 80; ++i) {
            w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        }
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f;
            std::uint32_t k;
            if (i < 20) {
                f = (b & c) | (~b & d);
                k = 0x5A827999u;
            } else if (i < 40) {
                f = b ^ c ^ d;
                k = 0x6ED9EBA1u;
            } else if (i < 60) {
                f = (b & c) | (b & d) | (c & d);
                k = 0x8F1BBCDCu;
            } else {
                f = b ^ c ^ d;
                k = 0xCA62C1D6u;
            }
            const std::uint32_t next = rotl(a, 5) + f + e + k + w[i];
            e = d;
            d = c;
            c = rotl(b, 30);
            b = a;
            a = next;
        }
        h[0] += a;
        h[1] += b;
        h[2] += c;
        h[3] += d;
        h[4] += e;
    }
    std::array<std::uint8_t, 20> digest{};
    for (int i = 0; i < 5; ++i) {
        for (int k = 0; k < 4; ++k) {
            digest[static_cast<std::size_t>(4 * i + k)] =
                static_cast<std::uint8_t>(h[i] >> (24 - 8 * k));
        }
    }
    return digest;
}

// "xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx" in lower case, as signatures spell ids.
inline std::string guid_text(const GUID& id) {
    char text[37];
    std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned long>(id.Data1), id.Data2, id.Data3, id.Data4[0],
                  id.Data4[1], id.Data4[2], id.Data4[3], id.Data4[4], id.Data4[5], id.Data4[6],
                  id.Data4[7]);
    return text;
}

// The id the runtime gives the type with this signature.
inline GUID guid_from_signature(std::string_view signature) {
    // {11f47ad5-7b73-42c0-abae-878b1e16adee}, most significant byte first.
    static constexpr std::uint8_t kNamespace[16] = {0x11, 0xf4, 0x7a, 0xd5, 0x7b, 0x73, 0x42, 0xc0,
                                                    0xab, 0xae, 0x87, 0x8b, 0x1e, 0x16, 0xad, 0xee};
    std::string input(reinterpret_cast<const char*>(kNamespace), sizeof kNamespace);
    input.append(signature);
    auto hash = sha1(input);
    hash[6] = static_cast<std::uint8_t>((hash[6] & 0x0F) | 0x50);
    hash[8] = static_cast<std::uint8_t>((hash[8] & 0x3F) | 0x80);
    GUID id{};
    id.Data1 = (static_cast<unsigned long>(hash[0]) << 24) |
               (static_cast<unsigned long>(hash[1]) << 16) |
               (static_cast<unsigned long>(hash[2]) << 8) | hash[3];
    id.Data2 = static_cast<unsigned short>((hash[4] << 8) | hash[5]);
    id.Data3 = static_cast<unsigned short>((hash[6] << 8) | hash[7]);
    for (int i = 0; i < 8; ++i) {
        id.Data4[i] = hash[static_cast<std::size_t>(8 + i)];
    }
    return id;
}

} // namespace platform::winrt
