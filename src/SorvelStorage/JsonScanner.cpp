#include "JsonScanner.h"

#include <algorithm>

namespace sorvel::json {

void Scanner::space() {
    while (m_at < m_text.size() && isSpace(m_text[m_at]))
        ++m_at;
}

bool Scanner::value(std::size_t end) {
    const std::size_t limit = std::min(end, m_text.size());
    if (m_at >= limit) return false;
    const char first = m_text[m_at];
    if (first == '"') return text(limit);
    if (first != '{' && first != '[') {
        const std::size_t from = m_at;
        while (m_at < limit && !isSpace(m_text[m_at]) &&
               std::string_view(",:[]{}\"").find(m_text[m_at]) == std::string_view::npos)
            ++m_at;
        return m_at > from;
    }
    m_closers.clear();
    while (m_at < limit) {
        const char c = m_text[m_at];
        if (c == '"') {
            if (!text(limit)) return false;
            continue;
        }
        ++m_at;
        if (c == '{' || c == '[') {
            if (m_closers.size() == m_deepest) return false;
            m_closers.push_back(c == '{' ? '}' : ']');
        } else if (c == '}' || c == ']') {
            if (m_closers.back() != c) return false;
            m_closers.pop_back();
            if (m_closers.empty()) return true;
        }
    }
    return false;
}

std::optional<std::string_view> Scanner::key() {
    space();
    if (!is('"')) return std::nullopt;
    const std::size_t from = m_at + 1;
    if (!text(m_text.size())) return std::nullopt;
    const std::string_view name = m_text.substr(from, m_at - 1 - from);
    space();
    if (!is(':')) return std::nullopt;
    ++m_at;
    space();
    return name;
}

bool Scanner::text(std::size_t limit) {
    ++m_at;
    while (m_at < limit) {
        const char c = m_text[m_at];
        if (c == '"') {
            ++m_at;
            return true;
        }
        m_at += c == '\\' ? 2 : 1;
    }
    m_at = std::min(m_at, limit);
    return false;
}

} // namespace sorvel::json
