#pragma once

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The captions panel's texts and place, as QML reads them (QML name `CaptionsText`).
class CaptionsText : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int panelWidth READ width CONSTANT)
    Q_PROPERTY(int panelHeight READ height CONSTANT)

public:
    static constexpr int panelWidth = 720;
    static constexpr int panelHeight = 132;
    // Above the bottom of the usable screen.
    static constexpr int bottomInset = 72;

    [[nodiscard]] int width() const { return panelWidth; }
    [[nodiscard]] int height() const { return panelHeight; }

    static CaptionsText& shared();
    static CaptionsText* create(QQmlEngine*, QJSEngine*);

    // The caption line: the visible text, or "Слушаю" while there is none.
    Q_INVOKABLE static QString line(const QString& visible);
    Q_INVOKABLE static bool isPlaceholder(const QString& visible) { return visible.isEmpty(); }
    // Whether the assistant sees the captions, as the panel says it.
    Q_INVOKABLE static QString consentLabel(bool allowed);
    // Centred, 72 above the bottom of the screen's available area.
    static QPoint panelOrigin(const QRect& available);

private:
    explicit CaptionsText(QObject* parent);
};

} // namespace sorvel::proto
