#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <chrono>
#include <functional>
#include <optional>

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

// Keeps the spoken row of a playing record in view: `follow` names the row when it becomes the
// spoken one or playback starts on it, except within `quietTime` of the user's own scrolling, so
// reading elsewhere is never taken away.
class TranscriptFollow : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The row being spoken, -1 for none.
    Q_PROPERTY(int speaking MEMBER m_speaking WRITE setSpeaking NOTIFY speakingChanged)
    Q_PROPERTY(bool playing MEMBER m_playing WRITE setPlaying NOTIFY playingChanged)

public:
    static constexpr std::chrono::milliseconds quietTime{4000};
    using Now = std::function<std::chrono::steady_clock::time_point()>;

    explicit TranscriptFollow(QObject* parent = nullptr);

    void setSpeaking(int row);
    void setPlaying(bool playing);
    // The user moved the view (a drag, a flick, the wheel, the scroll bar).
    Q_INVOKABLE void userScrolled();

    // The clock the quiet time is read on (a manual one in tests).
    Now now;

Q_SIGNALS:
    void speakingChanged();
    void playingChanged();
    void follow(int row);

private:
    void consider();

    int m_speaking = -1;
    bool m_playing = false;
    std::optional<std::chrono::steady_clock::time_point> m_scrolledAt;
};

} // namespace sorvel::proto
