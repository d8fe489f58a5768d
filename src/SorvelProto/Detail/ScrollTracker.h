#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// Whether a scroll view's content is clearly taller than the view, and whether it is scrolled
// to (or near) its end.
struct ScrollState {
    bool overflows = false;
    bool atBottom = true;

    static ScrollState of(double contentHeight, double viewHeight, double offset);
    friend bool operator==(const ScrollState&, const ScrollState&) = default;
};

// `trackScroll` for a Flickable: bind its geometry in, read the two flags out; they signal only
// when one of them flips, so scrolling does not redraw what reads them.
class ScrollTracker : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double contentHeight MEMBER m_contentHeight WRITE setContentHeight NOTIFY geometryChanged)
    Q_PROPERTY(double viewHeight MEMBER m_viewHeight WRITE setViewHeight NOTIFY geometryChanged)
    Q_PROPERTY(double offset MEMBER m_offset WRITE setOffset NOTIFY geometryChanged)
    Q_PROPERTY(bool overflows READ overflows NOTIFY stateChanged)
    Q_PROPERTY(bool atBottom READ atBottom NOTIFY stateChanged)

public:
    using QObject::QObject;

    void setContentHeight(double value);
    void setViewHeight(double value);
    void setOffset(double value);
    [[nodiscard]] bool overflows() const { return m_state.overflows; }
    [[nodiscard]] bool atBottom() const { return m_state.atBottom; }

Q_SIGNALS:
    void geometryChanged();
    void stateChanged();

private:
    void update();

    double m_contentHeight = 0;
    double m_viewHeight = 0;
    double m_offset = 0;
    ScrollState m_state;
};

} // namespace sorvel::proto
