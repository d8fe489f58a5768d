/*
 * Paints a list of shares either as a row of fixed-size pips or as a track of weighted segments.
 * The setters ignore equal values, announce real changes and schedule a repaint; shares and mode
 * go through resize(), since they can also change the implicit width. paint() derives everything
 * from the current properties and the item's size and keeps nothing for the next call.
 */
#include "SorvelProto/Design/VoicePainter.h"

#include "SorvelProto/Design/VoiceTrackLayout.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVariantMap>

namespace sorvel::proto {

namespace {

constexpr double pipWidth = 5;
constexpr double pipGap = 3;

// A share without a usable colour gives an invalid QColor.
QColor shareColour(const QVariant& share) {
    return share.toMap().value(QStringLiteral("color")).value<QColor>();
}

} // namespace

VoicePainter::VoicePainter(QQuickItem* parent)
    : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitHeight(13);
}

double VoicePainter::pipsWidth(qsizetype count) {
    // Three pips take 3 * 5 + 2 * 3 = 21. Zero is handled apart, as the formula would give -3.
    return count > 0 ? count * pipWidth + (count - 1) * pipGap : 0;
}

void VoicePainter::resize() {
    // Only pips have a width of their own; a track is divided from the width the item is given.
    if (m_mode == QLatin1String("pips")) setImplicitWidth(pipsWidth(m_shares.size()));
    update();
}

void VoicePainter::setShares(const QVariantList& shares) {
    if (m_shares == shares) return;
    m_shares = shares;
    // Handlers of this signal see the new shares but still the old implicit width, which resize()
    // sets afterwards.
    Q_EMIT sharesChanged();
    resize();
}

void VoicePainter::setMode(const QString& mode) {
    if (m_mode == mode) return;
    m_mode = mode;
    Q_EMIT modeChanged();
    resize();
}

void VoicePainter::setInverted(bool inverted) {
    if (m_inverted == inverted) return;
    m_inverted = inverted;
    Q_EMIT invertedChanged();
    // Inverting changes only the colouring, never the size, so a repaint is enough.
    update();
}

void VoicePainter::setGradient(const QVariantList& gradient) {
    if (m_gradient == gradient) return;
    m_gradient = gradient;
    Q_EMIT gradientChanged();
    update();
}

void VoicePainter::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const double h = height();
    if (m_mode == QLatin1String("track")) {
        QList<double> weights;
        for (const QVariant& share : m_shares) weights.append(share.toMap().value(QStringLiteral("weight")).toDouble());
        const QList<VoiceTrackLayout::Segment> segments = VoiceTrackLayout::segments(weights, width());
        for (qsizetype i = 0; i < segments.size(); ++i) {
            // Colours are taken by index, so segment i has to belong to share i. An empty list of
            // segments draws nothing.
            painter->setBrush(shareColour(m_shares[i]));
            painter->drawRoundedRect(QRectF(segments[i].x, 0, segments[i].width, h), h / 2, h / 2);
        }
        // A track ignores both inverted and the gradient; any other mode is painted as pips.
        return;
    }
    QPainterPath pips;
    for (qsizetype i = 0; i < m_shares.size(); ++i) {
        // Pips start every 5 + 3 = 8 points, so the third begins at 16.
        const QRectF rect(i * (pipWidth + pipGap), 0, pipWidth, h);
        if (m_inverted) {
            // Inverted pips are only collected here, because a single fill after the loop lets the
            // gradient run on from pip to pip.
            pips.addRoundedRect(rect, pipWidth / 2, pipWidth / 2);
        } else {
            painter->setBrush(shareColour(m_shares[i]));
            painter->drawRoundedRect(rect, pipWidth / 2, pipWidth / 2);
        }
    }
    if (!m_inverted || pips.isEmpty()) return;
    // One gradient over the whole row, seen only through the pips.
    QLinearGradient fill(0, 0, pipsWidth(m_shares.size()), 0);
    const qsizetype stops = m_gradient.size();
    // Stops are spread evenly: three land at 0, 0.5 and 1. A single one goes to 0, which avoids
    // dividing by zero and colours the whole row.
    for (qsizetype i = 0; i < stops; ++i)
        fill.setColorAt(stops > 1 ? double(i) / double(stops - 1) : 0, m_gradient[i].value<QColor>());
    // With no gradient stops the pips are plain white.
    painter->fillPath(pips, stops > 0 ? QBrush(fill) : QBrush(Qt::white));
}

} // namespace sorvel::proto
