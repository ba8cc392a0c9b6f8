#include "device/ResponseCacheFile.hpp"

#include "device/Sha256.hpp"
#include "device/XmlNesting.hpp"

// rapidxml leaves the links of a fresh node unset until it is attached; GCC
// sees that through inlining and warns although nothing reads them early.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <rapidxml.hpp>
#include <rapidxml_print.hpp>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace portix {

namespace {

// File names are UTF-8 (the persist directory may lie under a user profile
// with any characters); on Windows a narrow path would be read in the ANSI
// code page instead.
std::filesystem::path utf8_path(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

} // namespace

std::string ResponseCacheFile::long_name(const std::string& dir, std::uint32_t product_id,
                                         const std::string& hardware_id) {
    return dir + format_hex(product_id) + "_" + sha256_hex(hardware_id) + ".xml";
}

std::string ResponseCacheFile::short_name(const std::string& dir, std::uint32_t product_id) {
    return dir + format_hex(product_id) + ".xml";
}

std::string ResponseCacheFile::print(const std::string& firmware, const std::string& hardware_id,
                                     const Entries& entries) {
    rapidxml::xml_document<> doc;
    auto* declaration = doc.allocate_node(rapidxml::node_declaration);
    declaration->append_attribute(doc.allocate_attribute("version", "1.0"));
    declaration->append_attribute(doc.allocate_attribute("encoding", "utf-8"));
    doc.append_node(declaration);

    auto* cache = doc.allocate_node(rapidxml::node_element, "cache");
    cache->append_attribute(
        doc.allocate_attribute("fw", doc.allocate_string(firmware.c_str(), firmware.size() + 1)));
    cache->append_attribute(doc.allocate_attribute(
        "path", doc.allocate_string(hardware_id.c_str(), hardware_id.size() + 1)));
    doc.append_node(cache);

    for (const auto& [request, response] : entries) {
        const std::string cmd = bytes_to_hex(request);
        const std::string rsp = bytes_to_hex(response);
        auto* command = doc.allocate_node(rapidxml::node_element, "command");
        command->append_attribute(
            doc.allocate_attribute("cmd", doc.allocate_string(cmd.c_str(), cmd.size() + 1)));
        command->append_attribute(
            doc.allocate_attribute("rsp", doc.allocate_string(rsp.c_str(), rsp.size() + 1)));
        cache->append_node(command);
    }

    std::string text;
    rapidxml::print(std::back_inserter(text), doc);
    return text;
}

std::optional<ResponseCacheFile::Contents> ResponseCacheFile::parse(std::string text) {
    static constexpr char bom[] = "\xEF\xBB\xBF";
    std::size_t start = 0;
    if (text.compare(0, 3, bom) == 0) {
        start = 3;
    }
    // The file holds <cache> and its <command>s: anything deeper is not ours.
    if (!xml_nesting_within(std::string_view(text).substr(start), 4)) {
        return std::nullopt;
    }
    std::vector<char> buffer(text.begin() + std::ptrdiff_t(start), text.end());
    buffer.push_back('\0');

    rapidxml::xml_document<> doc;
    try {
        doc.parse<0>(buffer.data());
    } catch (const rapidxml::parse_error&) {
        return std::nullopt;
    }
    const auto* cache = doc.first_node("cache", 0, true);
    if (cache == nullptr) {
        return std::nullopt;
    }
    const auto* fw = cache->first_attribute("fw", 0, true);
    if (fw == nullptr) {
        return std::nullopt;
    }
    Contents contents;
    contents.firmware.assign(fw->value(), fw->value_size());
    // XML has no zero character; rapidxml still decodes "&#0;" to one, and a
    // firmware string holding it would be written back cut short, binding
    // the device to firmware it never had: the file is damaged.
    if (contents.firmware.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    for (auto* command = cache->first_node("command", 0, true); command != nullptr;
         command = command->next_sibling("command", 0, true)) {
        const auto* cmd = command->first_attribute("cmd", 0, true);
        const auto* rsp = command->first_attribute("rsp", 0, true);
        if (cmd == nullptr || rsp == nullptr) {
            continue;
        }
        auto key = hex_to_bytes(std::string(cmd->value(), cmd->value_size()));
        auto value = hex_to_bytes(std::string(rsp->value(), rsp->value_size()));
        // The first entry of a key wins, like entries already in memory do.
        contents.entries.emplace(std::move(key), std::move(value));
    }
    return contents;
}

std::optional<std::string> ResponseCacheFile::read_text(const std::string& path) {
    std::ifstream in(utf8_path(path), std::ios::in | std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text;
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) {
        text.append(chunk, std::size_t(in.gcount()));
        if (text.size() > max_file_size) {
            return std::nullopt;
        }
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
}

bool ResponseCacheFile::write_text(const std::string& path, const std::string& text) {
    // Two processes may write the same device's file at once; each uses its own
    // temporary name and the last rename wins with a complete file.
    static std::atomic<unsigned> sequence{0};
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const std::filesystem::path target = utf8_path(path);
    const std::filesystem::path temporary = utf8_path(
        path + "." + std::to_string(stamp) + "-" + std::to_string(sequence.fetch_add(1)) + ".tmp");
    {
        std::ofstream out(temporary, std::ios::out | std::ios::trunc);
        if (!out) {
            return false;
        }
        out.write(text.data(), std::streamsize(text.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            return false;
        }
    }
    std::error_code error;
    std::filesystem::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        return false;
    }
    return true;
}

} // namespace portix
