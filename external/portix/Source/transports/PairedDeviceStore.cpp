/*
 * Reads and writes the paired-device list as a small XML document using rapidxml. Reading checks
 * size and nesting depth before parsing. It then keeps each device element whose five attributes
 * are present and usable and skips the rest, so a damaged file yields fewer entries rather than an
 * error. Writing builds the document from the entries in order and hands the text to
 * ResponseCacheFile.
 */
#include "transports/PairedDeviceStore.hpp"

#include "device/ResponseCacheFile.hpp"
#include "device/XmlNesting.hpp"

// rapidxml leaves the links of a fresh node unset until it is attached; GCC
// sees that through inlining and warns although nothing reads them early.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <rapidxml.hpp>
#include <rapidxml_print.hpp>

#include <cstdio>
#include <iterator>
#include <optional>

namespace portix {

namespace {

using Node = rapidxml::xml_node<>;

// Product ids are 16-bit values.
constexpr std::uint32_t max_product_id = 0xFFFF;

// Any other character gives none, which ends a number.
std::optional<unsigned> hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return static_cast<unsigned>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<unsigned>(c - 'a' + 10);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<unsigned>(c - 'A' + 10);
    }
    return std::nullopt;
}

// A hexadecimal number at the start of the text (after white space and an
// optional 0x); what follows it is ignored. None when there is no number or
// it is beyond a product id.
std::optional<std::uint32_t> parse_product_id(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' ||
                                text[at] == '\r' || text[at] == '\f' || text[at] == '\v')) {
        ++at;
    }
    // The 0x prefix is skipped only when a hex digit follows, so "0x" alone and "0xZ" both read as
    // the number 0.
    if (text.size() - at >= 3 && text[at] == '0' && (text[at + 1] == 'x' || text[at + 1] == 'X') &&
        hex_digit(text[at + 2])) {
        at += 2;
    }
    std::uint32_t value = 0;
    bool any = false;
    for (; at < text.size(); ++at) {
        const auto digit = hex_digit(text[at]);
        if (!digit) {
            break;
        }
        value = value * 16 + *digit;
        // Checked after each digit, so the value stays at most 0xFFFF*16+15 and cannot wrap; for
        // example, "FFFF" is accepted and "10000" fails on its fifth digit.
        if (value > max_product_id) {
            return std::nullopt;
        }
        any = true;
    }
    // Text without a leading digit, such as an empty text or "zz", gives none.
    if (!any) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::string> attribute(const Node* node, const char* name) {
    // Looked up by exact, case-sensitive name.
    const auto* a = node->first_attribute(name, 0, true);
    if (a == nullptr) {
        return std::nullopt;
    }
    std::string value(a->value(), a->value_size());
    // XML has no zero character; rapidxml still decodes "&#0;" to one, and
    // the file would be written back with the value cut short there.
    if (value.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return value;
}

std::optional<PairedDeviceStore::Entry> read_entry(const Node* node) {
    auto path = attribute(node, "path");
    auto pid = attribute(node, "pid");
    auto name = attribute(node, "name");
    auto radio = attribute(node, "radio");
    auto interface = attribute(node, "interface");
    // A missing attribute or an empty path drops the whole entry; an empty name, radio or
    // interface is kept.
    if (!path || !pid || !name || !radio || !interface || path->empty()) {
        return std::nullopt;
    }
    const auto product_id = parse_product_id(*pid);
    if (!product_id) {
        return std::nullopt;
    }
    return PairedDeviceStore::Entry{std::move(*path), *product_id, std::move(*name),
                                    std::move(*radio), std::move(*interface)};
}

} // namespace

int PairedDeviceStore::Entry::interface_code() const {
    // Compares text, not pointers, since a std::string is compared with a const char*. Only the
    // ble_vxp_characteristic text gives 4; ble_hid, classic and any unknown text give 0.
    return interface == ble_vxp_characteristic ? 4 : 0;
}

std::string PairedDeviceStore::print(const std::vector<Entry>& entries) {
    rapidxml::xml_document<> doc;
    auto* declaration = doc.allocate_node(rapidxml::node_declaration);
    declaration->append_attribute(doc.allocate_attribute("version", "1.0"));
    declaration->append_attribute(doc.allocate_attribute("encoding", "utf-8"));
    doc.append_node(declaration);

    auto* devices = doc.allocate_node(rapidxml::node_element, "devices");
    doc.append_node(devices);
    // Copies each value with its terminator into the document's pool, so an attribute stays valid
    // after the loop's locals are gone, until doc is destroyed.
    const auto text = [&doc](const std::string& s) {
        return doc.allocate_string(s.c_str(), s.size() + 1);
    };
    for (const auto& e : entries) {
        char pid[9];
        // Written as uppercase hex without 0x, so 6657 becomes "1A01"; nine bytes hold the eight
        // digits of any 32-bit value plus the terminator.
        std::snprintf(pid, sizeof pid, "%X", static_cast<unsigned>(e.product_id));
        auto* device = doc.allocate_node(rapidxml::node_element, "device");
        device->append_attribute(doc.allocate_attribute("path", text(e.path)));
        device->append_attribute(doc.allocate_attribute("pid", text(pid)));
        device->append_attribute(doc.allocate_attribute("name", text(e.name)));
        device->append_attribute(doc.allocate_attribute("radio", text(e.radio)));
        device->append_attribute(doc.allocate_attribute("interface", text(e.interface)));
        devices->append_node(device);
    }
    std::string out;
    rapidxml::print(std::back_inserter(out), doc);
    return out;
}

std::vector<PairedDeviceStore::Entry> PairedDeviceStore::parse(const std::string& text) {
    static constexpr char bom[] = "\xEF\xBB\xBF";
    // A UTF-8 byte order mark is skipped; a text shorter than three bytes simply compares unequal.
    const std::size_t start = text.compare(0, 3, bom) == 0 ? 3 : 0;
    // The size limit applies to the text after the mark, and nesting is measured before rapidxml
    // sees the text.
    if (text.size() - start > max_file_size ||
        !xml_nesting_within(std::string_view(text).substr(start), max_nesting)) {
        return {};
    }
    // rapidxml parses in place and needs a writable, zero-terminated buffer, so the text is
    // copied.
    std::vector<char> buffer(text.begin() + static_cast<std::ptrdiff_t>(start), text.end());
    buffer.push_back('\0');

    rapidxml::xml_document<> doc;
    try {
        doc.parse<0>(buffer.data());
    } catch (const rapidxml::parse_error&) {
        return {};
    }
    std::vector<Entry> entries;
    // A document without a devices element has no entries.
    const auto* devices = doc.first_node("devices", 0, true);
    if (devices == nullptr) {
        return entries;
    }
    // Every sibling after the first "device", whatever its name.
    for (const Node* node = devices->first_node("device", 0, true); node != nullptr;
         node = node->next_sibling()) {
        // Text, comments and other non-element siblings are skipped.
        if (node->type() != rapidxml::node_element) {
            continue;
        }
        // An unusable entry is skipped and the rest still load.
        if (auto entry = read_entry(node)) {
            entries.push_back(std::move(*entry));
        }
    }
    return entries;
}

std::vector<PairedDeviceStore::Entry> PairedDeviceStore::load(const std::string& file) {
    const auto text = ResponseCacheFile::read_text(file);
    // The size is checked here before parsing too; parse checks it again after removing the mark.
    if (!text || text->size() > max_file_size) {
        return {};
    }
    return parse(*text);
}

bool PairedDeviceStore::save(const std::string& file, const std::vector<Entry>& entries) {
    return ResponseCacheFile::write_text(file, print(entries));
}

} // namespace portix
