#pragma once

#include "Services/Navigation.h"

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <array>
#include <map>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

class AppState;
class Sound;

// The elements of the window a tour step can point at.
enum class TourAnchor {
    add,
    queue,
    library,
    recordings,
    search,
    record,
    tabs,
    player,
    ask,
    tasks,
    share,
    settings
};
QString rawValue(TourAnchor anchor);
std::optional<TourAnchor> tourAnchorFrom(const QString& raw);

enum class TourPractice { dictation };

struct TourStep {
    int id;
    QString title;
    QString text;
    std::optional<TourAnchor> anchor;
    std::optional<Route> route;
    std::optional<Filter> filter;
    std::optional<DetailTab> tab;
    std::optional<QString> tryIt;
    std::optional<TourPractice> practice;
};

// The guided tour of the main window: three steps, each switching the window to what it talks
// about, walked with the card's buttons or the keys, and the window as it was put back at the
// end. Never starts by itself. Main thread only.
class Tour : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // True while the guided tour runs.
    Q_PROPERTY(bool active READ active WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(int index READ index NOTIFY indexChanged)
    Q_PROPERTY(int stepCount READ stepCount CONSTANT)
    // The current step's title, text, hint ("" for none), anchor ("" for none) and practice.
    Q_PROPERTY(QVariantMap step READ stepMap NOTIFY indexChanged)
    Q_PROPERTY(QVariantMap frames READ framesMap NOTIFY framesChanged)

public:
    static const std::array<TourStep, 3>& steps();

    static Tour& shared();
    static Tour* create(QQmlEngine*, QJSEngine*);
    // No default: QML would build an instance of its own through it.
    explicit Tour(AppState& app, QObject* parent = nullptr);
    ~Tour() override;

    [[nodiscard]] bool active() const { return m_active; }
    // Storing the value already held tells nobody.
    void setActive(bool active);
    [[nodiscard]] int index() const { return m_index; }
    [[nodiscard]] int stepCount() const { return int(steps().size()); }
    [[nodiscard]] const TourStep& current() const;
    [[nodiscard]] QVariantMap stepMap() const;
    [[nodiscard]] const std::map<TourAnchor, QRectF>& frames() const { return m_frames; }
    [[nodiscard]] QVariantMap framesMap() const;

    // From step 0; nothing while it runs.
    Q_INVOKABLE void start();
    Q_INVOKABLE void next();
    Q_INVOKABLE void back();
    // Left early (Escape, the card's skip): the window put back, with the pause sound.
    Q_INVOKABLE void skip();
    void close(const Sound& sound);
    // A view's frame in window coordinates, under its anchor's raw value.
    Q_INVOKABLE void reportFrame(const QString& anchor, const QRectF& frame);

    // The spotlight in overlay coordinates for a frame in window coordinates: grown by 6 points,
    // none when it is too small or lies wholly outside the overlay.
    static std::optional<QRectF> spot(std::optional<QRectF> frame, QPointF overlayOrigin, QSizeF overlay);
    // The card's top-left corner beside the spotlight (or centred without one).
    static QPointF cardOrigin(std::optional<QRectF> spot, QSizeF overlay, QSizeF card, double gap = 18,
                              double margin = 22);
    // The same for the overlay: the current step's spotlight, or a null rectangle.
    Q_INVOKABLE QRectF spotFor(double originX, double originY, double width, double height) const;
    Q_INVOKABLE QPointF cardOriginFor(const QRectF& spot, double width, double height, double cardWidth,
                                      double cardHeight) const;

    // At launch: a demo library the tour borrowed goes back.
    static void returnBorrowedDemo();

Q_SIGNALS:
    void activeChanged();
    void indexChanged();
    void framesChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Origin {
        Route route;
        Filter filter;
        int selected;
        DetailTab tab;
        QString query;
    };
    void apply(const TourStep& step);
    void setIndex(int index);
    void installKeys();
    void removeKeys();

    AppState& m_app;
    bool m_active = false;
    int m_index = 0;
    std::map<TourAnchor, QRectF> m_frames;
    std::optional<Origin> m_origin;
    bool m_keys = false;
};

} // namespace sorvel::proto
