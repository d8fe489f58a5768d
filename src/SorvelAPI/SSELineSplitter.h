#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace sorvel::api {

// Splits a body arriving in arbitrary pieces into lines at CR LF, LF or CR. A CR that ends one
// piece and an LF that starts the next are one line end. Bytes that are not UTF-8 reach the line
// as lone surrogates (U+DC80 to U+DCFF).
class SSELineSplitter {
public:
    QStringList feed(const QByteArray& bytes);
    // The text after the last line end, when there is any.
    std::optional<QString> finish();

private:
    QByteArray m_pending;
    bool m_afterCR = false;
};

} // namespace sorvel::api
