#pragma once

#include <QByteArray>
#include <QStringList>
#include <optional>

namespace sorvel::api {

// Splits a body arriving in arbitrary pieces into lines at CR LF, LF or CR. A CR that ends one
// piece and an LF that starts the next are one line end. Bytes that are not well-formed UTF-8
// read as replacement characters; wellFormed, when asked for, gets one flag a line saying whether
// its bytes were.
class SSELineSplitter {
public:
    QStringList feed(const QByteArray& bytes, QList<bool>* wellFormed = nullptr);
    // The text after the last line end, when there is any.
    std::optional<QString> finish(bool* wellFormed = nullptr);

private:
    QByteArray m_pending;
    bool m_afterCR = false;
};

} // namespace sorvel::api
