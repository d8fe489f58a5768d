#pragma once

#include "SmoothScrollTicker.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>
#include <memory>
#include <optional>

namespace sorvel::proto {

// Scroll ticks for a text's own scrolling view: attached to the note editor's Flickable
// (`TextScrollTicks.enabled: true`), it feeds a ticker of step 28 from the Flickable's vertical
// content offset. Attached to anything without a contentY, it stays silent.
class TextScrollTicks : public QObject {
    Q_OBJECT
    // Registered in Sorvel.Proto.Playback; Qt finds the attaching function through this.
    QML_ATTACHED(TextScrollTicks)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    static constexpr double textStep = 28;

    explicit TextScrollTicks(QObject* flickable);
    static TextScrollTicks* qmlAttachedProperties(QObject* object);

    [[nodiscard]] bool enabled() const { return m_enabled; }
    void setEnabled(bool on);
    [[nodiscard]] SmoothScrollTicker& ticker() { return *m_ticker; }
    // Replaces the ticker's clock and click (tests).
    void useTicker(SmoothScrollTicker::Now now, SmoothScrollTicker::Click click);

Q_SIGNALS:
    void enabledChanged();

private:
    Q_SLOT void contentMoved();

    QPointer<QObject> m_flickable;
    std::unique_ptr<SmoothScrollTicker> m_ticker;
    std::optional<double> m_previous;
    bool m_enabled = false;
};

} // namespace sorvel::proto
