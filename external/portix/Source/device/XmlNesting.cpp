#include "device/XmlNesting.hpp"

#include <algorithm>

namespace portix {

namespace {

// Walks the text with the grammar rapidxml's parse<0> applies, step for step,
// but keeps the element depth in a counter instead of recursing. Any reading
// of its own would let a crafted file end a node where rapidxml does not, and
// so hide levels from the count.
class Scan {
public:
    explicit Scan(std::string_view text) : t_(text.substr(0, text.find('\0'))) {}

    // What rapidxml sees k characters ahead; a zero byte at the end.
    char at(std::size_t k = 0) const { return p_ + k < t_.size() ? t_[p_ + k] : '\0'; }
    bool at_end() const { return p_ >= t_.size(); }
    void advance(std::size_t k) { p_ += k; }

    void skip_bom() {
        if (t_.substr(0, 3) == "\xEF\xBB\xBF") {
            p_ = 3;
        }
    }

    static bool whitespace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
    void skip_whitespace() {
        while (whitespace(at())) {
            ++p_;
        }
    }

    // Element names run to white space, '/', '>' or '?': quotes and '<' are
    // part of them.
    void skip_node_name() {
        while (!at_end() && !whitespace(at()) && at() != '/' && at() != '>' && at() != '?') {
            ++p_;
        }
    }
    bool attribute_name_char() const {
        const char c = at();
        return !at_end() && !whitespace(c) && c != '/' && c != '<' && c != '>' && c != '=' &&
               c != '?' && c != '!';
    }

    // Past the first `end` from here; false when the text ends first.
    bool skip_past(std::string_view end) {
        const auto found = t_.find(end, p_);
        if (found == std::string_view::npos) {
            return false;
        }
        p_ = found + end.size();
        return true;
    }
    bool skip_past(char end) { return skip_past(std::string_view(&end, 1)); }

    // Up to the next `c`; false when the text ends first.
    bool skip_to(char c) {
        const auto found = t_.find(c, p_);
        p_ = found == std::string_view::npos ? t_.size() : found;
        return found != std::string_view::npos;
    }

    bool matches(std::string_view word, std::size_t from) const {
        return t_.substr(std::min(p_ + from, t_.size())).starts_with(word);
    }
    std::size_t position() const { return p_; }

private:
    std::string_view t_;
    std::size_t p_ = 0;
};

// The document type declaration after "<!DOCTYPE ": to its '>', where a '['
// skips to the matching ']' whatever lies between.
bool skip_doctype(Scan& s) {
    while (s.at() != '>') {
        if (s.at_end()) {
            return false;
        }
        if (s.at() == '[') {
            s.advance(1);
            for (int depth = 1; depth > 0; s.advance(1)) {
                if (s.at_end()) {
                    return false;
                }
                depth += s.at() == '[' ? 1 : s.at() == ']' ? -1 : 0;
            }
        } else {
            s.advance(1);
        }
    }
    s.advance(1);
    return true;
}

// A node that is no element, after its '<'. False when rapidxml would refuse it.
bool skip_markup(Scan& s) {
    if (s.at() == '?') {
        // A declaration or processing instruction; its "?>" cannot share the '?'.
        s.advance(1);
        return s.skip_past("?>");
    }
    // "<!": a comment, CDATA, a document type, or anything else up to its first '>'.
    if (s.at(1) == '-' && s.at(2) == '-') {
        s.advance(3);
        return s.skip_past("-->");
    }
    if (s.matches("[CDATA[", 1)) {
        s.advance(8);
        return s.skip_past("]]>");
    }
    if (s.matches("DOCTYPE", 1) && Scan::whitespace(s.at(8))) {
        s.advance(9);
        return skip_doctype(s);
    }
    s.advance(1);
    return s.skip_past('>');
}

// The attributes of an element, up to its '>' or "/>".
bool skip_attributes(Scan& s) {
    while (s.attribute_name_char()) {
        while (s.attribute_name_char()) {
            s.advance(1);
        }
        s.skip_whitespace();
        if (s.at() != '=') {
            return false;
        }
        s.advance(1);
        s.skip_whitespace();
        const char quote = s.at();
        if (quote != '"' && quote != '\'') {
            return false;
        }
        s.advance(1);
        if (!s.skip_past(quote)) {
            return false;
        }
        s.skip_whitespace();
    }
    return true;
}

} // namespace

bool xml_nesting_within(std::string_view text, std::size_t limit) {
    Scan s(text);
    s.skip_bom();
    std::size_t depth = 0;
    for (;;) {
        s.skip_whitespace();
        if (depth == 0) {
            if (s.at_end()) {
                return true;
            }
            if (s.at() != '<') {
                return false;
            }
        } else if (s.at_end()) {
            return false;
        } else if (s.at() != '<') {
            // Character data runs to the next '<'.
            if (!s.skip_to('<')) {
                return false;
            }
            continue;
        } else if (s.at(1) == '/') {
            // Closing tags are not matched against their element.
            s.advance(2);
            s.skip_node_name();
            s.skip_whitespace();
            if (s.at() != '>') {
                return false;
            }
            s.advance(1);
            --depth;
            continue;
        }
        s.advance(1);
        if (s.at() == '?' || s.at() == '!') {
            if (!skip_markup(s)) {
                return false;
            }
            continue;
        }
        const std::size_t name_start = s.position();
        s.skip_node_name();
        if (s.position() == name_start) {
            return false;
        }
        s.skip_whitespace();
        if (!skip_attributes(s)) {
            return false;
        }
        if (s.at() == '>') {
            s.advance(1);
            if (++depth > limit) {
                return false;
            }
        } else if (s.at() == '/' && s.at(1) == '>') {
            s.advance(2);
        } else {
            return false;
        }
    }
}

} // namespace portix
