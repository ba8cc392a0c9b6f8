#include "device/XmlNesting.hpp"

namespace portix {

// Whether elements nest at most `limit` deep, counted on the raw text before
// rapidxml, which recurses once per level, sees it. Comments, CDATA,
// processing instructions and quoted attribute values are skipped so that
// nothing in them can hide a level; where this reading and rapidxml's could
// differ, it only counts too many.
bool xml_nesting_within(const std::string& t, std::size_t limit) {
    const std::size_t n = t.size();
    std::size_t depth = 0;
    std::size_t i = 0;
    const auto skip_past = [&](const char* end, std::size_t end_size) {
        const auto at = t.find(end, i);
        i = at == std::string::npos ? n : at + end_size;
    };
    while (i < n) {
        if (t[i] != '<') {
            ++i;
        } else if (t.compare(i, 4, "<!--") == 0) {
            skip_past("-->", 3);
        } else if (t.compare(i, 9, "<![CDATA[") == 0) {
            skip_past("]]>", 3);
        } else if (t.compare(i, 2, "<?") == 0) {
            skip_past("?>", 2);
        } else if (t.compare(i, 2, "<!") == 0) {
            // A document type declaration, brackets and all.
            int brackets = 0;
            for (i += 2; i < n; ++i) {
                if (t[i] == '[') {
                    ++brackets;
                } else if (t[i] == ']') {
                    --brackets;
                } else if (t[i] == '>' && brackets <= 0) {
                    ++i;
                    break;
                }
            }
        } else {
            const bool closing = i + 1 < n && t[i + 1] == '/';
            char quote = 0;
            std::size_t j = i + 1;
            for (; j < n; ++j) {
                const char c = t[j];
                if (quote != 0) {
                    quote = c == quote ? 0 : quote;
                } else if (c == '"' || c == '\'') {
                    quote = c;
                } else if (c == '>') {
                    break;
                }
            }
            if (j >= n) {
                // An unterminated tag: rapidxml stops there.
                return true;
            }
            if (closing) {
                depth = depth > 0 ? depth - 1 : 0;
            } else if (t[j - 1] != '/' && ++depth > limit) {
                return false;
            }
            i = j + 1;
        }
    }
    return true;
}

} // namespace portix
