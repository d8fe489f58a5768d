#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// What stands whole in JSON bytes that no longer parse as one document (a file cut short by a
// full disk or a kill, bytes in it overwritten): values are found by matching brackets outside
// texts, without reading them, so the reader keeps what then parses and leaves out the rest.
// Nothing is guessed: a value is whole or it is left out.
//
// The work stays linear in the bytes whatever the damage: each byte is looked at a fixed number
// of times and nesting is bounded.

namespace sorvel::json {

inline bool isSpace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

class Scanner {
public:
    // A value nesting deeper than `deepest` is not taken, so a document the reader makes of kept
    // values still parses (json::maximumDepth); the default is deeper than any file of this
    // application nests.
    explicit Scanner(std::string_view text, std::size_t deepest = 256)
        : m_text(text)
        , m_deepest(deepest) {}

    [[nodiscard]] std::size_t at() const { return m_at; }
    void moveTo(std::size_t at) { m_at = at; }
    [[nodiscard]] bool atEnd() const { return m_at >= m_text.size(); }
    [[nodiscard]] bool is(char c) const { return m_at < m_text.size() && m_text[m_at] == c; }

    void space();
    // Moves past the value that starts here and ends before `end`; false when it does not, when
    // its brackets do not match or when it nests past its bound. A number, true, false or null is
    // taken as far as it runs: whether it is one, the parse of the kept bytes says.
    bool value(std::size_t end = std::string_view::npos);
    // Moves past a key and its colon and the space after it; the key's bytes as written, without
    // its quotation marks.
    std::optional<std::string_view> key();

private:
    bool text(std::size_t limit);

    std::string_view m_text;
    std::size_t m_deepest;
    std::size_t m_at = 0;
    std::vector<char> m_closers;
};

} // namespace sorvel::json
