#include "device/XmlNesting.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

namespace ffbtest::device {
namespace {

using portix::xml_nesting_within;

// Each text is read the way rapidxml's parse<0> reads it: the guard must see
// every element rapidxml opens, wherever a node ends.
TEST(XmlNesting, CountsTheLevelsRapidxmlOpens) {
    const struct {
        const char* name;
        std::string text;
        std::size_t limit;
        bool within;
    } cases[] = {
        {"one level", "<a></a>", 1, true},
        {"two levels", "<a><b></b></a>", 1, false},
        {"two levels within two", "<a><b></b></a>", 2, true},
        {"self-closing elements add no level", "<a><b/><b /><b c='1'/></a>", 1, true},
        {"closing tags are not matched against their element", "<a></b ><a></z>", 1, true},
        {"byte-order mark", "\xEF\xBB\xBF<a><a></a></a>", 1, false},

        // Markup whose contents rapidxml skips.
        {"declaration, comment, CDATA and processing instruction",
         "<?xml version=\"1.0\"?><!-- <a><a> --><a><![CDATA[<a><a>]]><?pi <a><a> ?></a>", 1, true},
        {"attribute values in either quote", "<a b='<c>\"' d=\"<e>'\" f='>'></a>", 1, true},
        {"document type with an internal subset",
         "<!DOCTYPE a [<!ELEMENT a ANY> [<a><a>] ]><a></a>", 1, true},
        {"document type, levels after it", "<!DOCTYPE a [<!ELEMENT a ANY>]><a><a></a></a>", 1,
         false},

        // Nodes that end earlier, or names that run further, than a looser
        // reading of the text would think: the levels after them are real.
        {"unknown <! node ends at its first >", "<!x[><a><a><a></a></a></a>", 1, false},
        {"lower-case cdata is an unknown <! node", "<![cdata[><a><a></a></a>]]>", 1, false},
        {"DOCTYPE without white space is an unknown <! node", "<!DOCTYPE[><a><a></a></a>]>", 1,
         false},
        {"quote inside an element name", "<a\"><a><a></a></a></a>", 1, false},
        {"quote inside a closing tag's name", "<x></x\"><a><a></a></a>", 1, false},
        {"a processing instruction's ?> cannot reuse its ?", "<?><x y='?><a><a></a></a>'/>", 1,
         false},
        {"a comment's --> cannot reuse its dashes", "<!--><x y='--><a><a></a></a>'/>", 1, false},

        // What rapidxml refuses before it goes deeper.
        {"empty", "", 0, true},
        {"unterminated comment", "<a><!-- </a>", 1, false},
        {"unquoted attribute value", "<a b=c></a>", 1, false},
        {"text after a zero byte is not read", std::string("<a/>\0<a><a>", 11), 1, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xml_nesting_within(c.text, c.limit), c.within) << c.name;
    }
}

} // namespace
} // namespace ffbtest::device
