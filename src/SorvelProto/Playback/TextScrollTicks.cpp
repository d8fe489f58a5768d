/*
 * Feeds a SmoothScrollTicker from a view's contentY, found by name at run time. The constructor
 * ties the property's notify signal to contentMoved(), which hands the ticker the previous and the
 * new offset. Changing enabled forgets the previous offset.
 */
#include "TextScrollTicks.h"

#include <QMetaProperty>

namespace sorvel::proto {
namespace {

const char* const kOffset = "contentY";

} // namespace

TextScrollTicks::TextScrollTicks(QObject* flickable)
    : QObject(flickable)
    , m_flickable(flickable)
    , m_ticker(std::make_unique<SmoothScrollTicker>()) {
    m_ticker->setStep(textStep);
    if (!flickable) return;
    const QMetaObject* type = flickable->metaObject();
    const int offset = type->indexOfProperty(kOffset);
    // Without the property or its notify signal nothing is connected, and the object stays silent.
    if (offset < 0 || !type->property(offset).hasNotifySignal()) return;
    // The signal is known only as a QMetaMethod, so the slot is looked up by its signature text;
    // renaming contentMoved() must change this string too.
    const int slot = metaObject()->indexOfSlot("contentMoved()");
    connect(flickable, type->property(offset).notifySignal(), this, metaObject()->method(slot));
}

TextScrollTicks* TextScrollTicks::qmlAttachedProperties(QObject* object) {
    return new TextScrollTicks(object);
}

void TextScrollTicks::setEnabled(bool on) {
    if (on == m_enabled) return;
    m_enabled = on;
    // Ticks measure from where the text stands when they are switched on.
    m_previous.reset();
    Q_EMIT enabledChanged();
}

void TextScrollTicks::useTicker(SmoothScrollTicker::Now now, SmoothScrollTicker::Click click) {
    auto ticker = std::make_unique<SmoothScrollTicker>(std::move(now), std::move(click));
    ticker->setStep(m_ticker->step());
    ticker->setMinimumInterval(m_ticker->minimumInterval());
    m_ticker = std::move(ticker);
}

void TextScrollTicks::contentMoved() {
    if (!m_enabled || !m_flickable) return;
    const double y = m_flickable->property(kOffset).toDouble();
    // The first move after a switch passes y twice, a distance of zero.
    m_ticker->offsetChanged(m_previous.value_or(y), y);
    m_previous = y;
}

} // namespace sorvel::proto
