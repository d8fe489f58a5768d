#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// The square icon button's rules as QML asks them (QML name `NavIconRules`).
class NavIconRules : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit NavIconRules(QObject* parent = nullptr)
        : QObject(parent) {}

    // "textMark", "symbol" or "designIcon".
    Q_INVOKABLE QString glyph(const QString& textMark, const QString& designIcon) const;
    // "recordingDot", "badge" or "none".
    Q_INVOKABLE QString corner(bool recording, int badge) const;
    Q_INVOKABLE QString accessibleValue(int badge) const;
};

} // namespace sorvel::proto
