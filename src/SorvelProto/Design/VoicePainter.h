#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// A record's voices drawn in one painted item (QML name `VoicePaint`), as pips or as a track.
// Pips: capsules 5 points wide and as high as the item, 3 apart, each in its voice's colour; or,
// inverted, all filled with one gradient across the row (the selected row's look, the gradient
// seen only through the pips). Track: one rounded segment per share, as wide as its weight's
// part of the width less a 2-point gap, at least 2; nothing for weights adding up to nothing.
class VoicePainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(VoicePaint)
    // {color, weight} per share, in order.
    Q_PROPERTY(QVariantList shares READ shares WRITE setShares NOTIFY sharesChanged)
    // "pips" or "track".
    Q_PROPERTY(QString mode READ mode WRITE setMode NOTIFY modeChanged)
    Q_PROPERTY(bool inverted READ inverted WRITE setInverted NOTIFY invertedChanged)
    // The inverted pips' gradient stops, leading to trailing.
    Q_PROPERTY(QVariantList gradient READ gradient WRITE setGradient NOTIFY gradientChanged)

public:
    explicit VoicePainter(QQuickItem* parent = nullptr);

    void paint(QPainter* painter) override;

    [[nodiscard]] QVariantList shares() const { return m_shares; }
    void setShares(const QVariantList& shares);
    [[nodiscard]] QString mode() const { return m_mode; }
    void setMode(const QString& mode);
    [[nodiscard]] bool inverted() const { return m_inverted; }
    void setInverted(bool inverted);
    [[nodiscard]] QVariantList gradient() const { return m_gradient; }
    void setGradient(const QVariantList& gradient);

    // The pips' row width for that many shares.
    static double pipsWidth(qsizetype count);

Q_SIGNALS:
    void sharesChanged();
    void modeChanged();
    void invertedChanged();
    void gradientChanged();

private:
    void resize();

    QVariantList m_shares;
    QString m_mode = QStringLiteral("pips");
    bool m_inverted = false;
    QVariantList m_gradient;
};

} // namespace sorvel::proto
