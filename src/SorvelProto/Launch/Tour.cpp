/*
 * Walks the main window through a fixed table of steps and puts the window back afterwards.
 * start() saves the window's state in m_origin; next() and back() then move m_index and hand the
 * new step to apply(), which changes AppState. Meanwhile an event filter on the application turns
 * keys into the same calls. Views report their frames by anchor name, and spot() and cardOrigin()
 * work out from them what to light and where the card goes. The last next(), skip() and Escape all
 * end in close(), which restores m_origin.
 */
#include "Launch/Tour.h"

#include "Playback/Sound.h"
#include "Services/Preferences.h"
#include "RootState/AppState.h"
#include "SorvelStorage/UserDefaults.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QKeyEvent>
#include <algorithm>

namespace sorvel::proto {
namespace {

// Indexed by the enum's value, so the order must follow TourAnchor: record is 5 and gives
// "record". Views must report their frames under exactly these names.
constexpr std::array<const char*, 12> kAnchorNames{"add",    "queue",  "library", "recordings",
                                                   "search", "record", "tabs",    "player",
                                                   "ask",    "tasks",  "share",   "settings"};

} // namespace

QString rawValue(TourAnchor anchor) {
    return QString::fromLatin1(kAnchorNames[size_t(anchor)]);
}

std::optional<TourAnchor> tourAnchorFrom(const QString& raw) {
    for (size_t i = 0; i < kAnchorNames.size(); ++i)
        if (raw == QLatin1String(kAnchorNames[i])) return TourAnchor(i);
    return std::nullopt;
}

// The fields are positional, in TourStep's order. An empty route, filter or tab leaves that part
// of the window as the previous step set it: step 2 goes back to Route::add, but the recordings
// filter from step 1 stays until close().
const std::array<TourStep, 3>& Tour::steps() {
    static const std::array<TourStep, 3> table{{
        {0, QStringLiteral("Запись"),
         QStringLiteral("Нажми «Записать созвон» — SORVEL запишет твой микрофон и звук собеседников."),
         TourAnchor::record, Route::add, std::nullopt, std::nullopt,
         QStringLiteral("Дальше - Enter или стрелка вправо. Выйти - Esc"), std::nullopt},
        {1, QStringLiteral("Результат"),
         QStringLiteral(
             "Готовая запись появится в разделе «Записи». Открой её, чтобы прочитать расшифровку и "
             "прослушать звук."),
         TourAnchor::recordings, Route::library, Filter::recordings, DetailTab::transcript, std::nullopt,
         std::nullopt},
        {2, QStringLiteral("Настройки"),
         QStringLiteral(
             "Здесь можно проверить готовность моделей, подключить календарь и управлять аккаунтом."),
         TourAnchor::settings, Route::add, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    }};
    return table;
}

Tour& Tour::shared() {
    static Tour* instance = new Tour(AppState::shared());
    return *instance;
}

Tour* Tour::create(QQmlEngine*, QJSEngine*) {
    // Keeps the QML engine from deleting the instance that shared() goes on handing out.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

Tour::Tour(AppState& app, QObject* parent)
    : QObject(parent)
    , m_app(app) {}

Tour::~Tour() {
    removeKeys();
}

// Only flips the flag and signals. Saving the window, restoring it and handling the keys belong to
// start() and close().
void Tour::setActive(bool active) {
    if (m_active == active) return;
    m_active = active;
    Q_EMIT activeChanged();
}

void Tour::setIndex(int index) {
    if (m_index == index) return;
    m_index = index;
    Q_EMIT indexChanged();
}

const TourStep& Tour::current() const {
    // The clamp keeps the lookup inside the table: with three steps, any index above 2 gives the
    // last one.
    return steps()[size_t(std::min(m_index, stepCount() - 1))];
}

QVariantMap Tour::stepMap() const {
    const TourStep& step = current();
    return {{QStringLiteral("title"), step.title},
            {QStringLiteral("text"), step.text},
            {QStringLiteral("tryIt"), step.tryIt.value_or(QString())},
            {QStringLiteral("anchor"), step.anchor ? rawValue(*step.anchor) : QString()},
            {QStringLiteral("practice"), step.practice ? QStringLiteral("dictation") : QString()}};
}

QVariantMap Tour::framesMap() const {
    QVariantMap map;
    for (const auto& [anchor, frame] : m_frames)
        map.insert(rawValue(anchor), frame);
    return map;
}

void Tour::start() {
    if (m_active) return;
    // Taken before anything below changes the window, since close() restores exactly these values.
    m_origin = Origin{m_app.route(), m_app.filter(), m_app.selected(), m_app.tab(), m_app.query()};
    // The lane is not narrowed by a search while the tour shows it.
    m_app.setQuery(QString());
    setActive(true);
    // close() leaves the index where the tour ended, so a second run has to reset it.
    setIndex(0);
    installKeys();
    // Called directly, because setIndex() does nothing more than store and signal, and not even
    // that when the index is already 0.
    apply(current());
    Sound::expand.tap();
}

void Tour::next() {
    if (!m_active) return;
    // On the last step, index 2 of three, going on finishes the tour instead of moving.
    if (m_index >= stepCount() - 1) {
        close(Sound::mark);
        return;
    }
    setIndex(m_index + 1);
    apply(current());
    Sound::tab.tap();
}

void Tour::back() {
    if (!m_active || m_index == 0) return;
    setIndex(m_index - 1);
    apply(current());
    Sound::tab.tap();
}

void Tour::skip() {
    close(Sound::pause);
}

void Tour::apply(const TourStep& step) {
    // The filter goes first, so that items() below is read with it already in place.
    if (step.filter && *step.filter != m_app.filter()) m_app.setFilter(*step.filter);
    if (step.route) {
        m_app.show(*step.route);
        if (*step.route == Route::library) {
            const QList<Item> items = m_app.items();
            // A selection that is in the list is kept; otherwise the first item is taken, or 0
            // when the list is empty.
            const bool shown = std::any_of(items.begin(), items.end(),
                                           [&](const Item& item) { return item.id == m_app.selected(); });
            if (!shown) {
                const int first = items.isEmpty() ? 0 : items.first().id;
                if (first != m_app.selected()) m_app.setSelected(first);
            }
        }
    }
    if (step.tab && *step.tab != m_app.tab()) m_app.setTab(*step.tab);
}

void Tour::close(const Sound& sound) {
    // Makes a second call harmless: without it the sound would play again.
    if (!m_active) return;
    setActive(false);
    // Stored however the tour ends, finished or left early.
    UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.tourDone"), true);
    removeKeys();
    if (m_origin) {
        // The query and filter come back before the selection, and the route is shown last, once
        // the rest is in place.
        m_app.setQuery(m_origin->query);
        if (m_origin->filter != m_app.filter()) m_app.setFilter(m_origin->filter);
        if (m_origin->selected != m_app.selected()) m_app.setSelected(m_origin->selected);
        if (m_origin->tab != m_app.tab()) m_app.setTab(m_origin->tab);
        m_app.show(m_origin->route);
    }
    m_origin.reset();
    sound.play();
}

void Tour::installKeys() {
    // Keeps the filter from being installed twice. Without an application object m_keys stays
    // false, so a later start() tries again.
    if (m_keys) return;
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->installEventFilter(this);
        m_keys = true;
    }
}

void Tour::removeKeys() {
    if (m_keys && QCoreApplication::instance()) QCoreApplication::instance()->removeEventFilter(this);
    m_keys = false;
}

bool Tour::eventFilter(QObject* watched, QEvent* event) {
    // Key presses reach the window and then each of its items: one press is handled once, where
    // it first arrives, which is always a window.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType()) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Returning true consumes the press, so the window's own controls do not see it while the tour
    // runs. Left is consumed on the first step too, though back() does nothing there. Other keys
    // pass through.
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
    case Qt::Key_Right:
        next();
        return true;
    case Qt::Key_Left:
        back();
        return true;
    case Qt::Key_Escape:
        close(Sound::pause);
        return true;
    default:
        return false;
    }
}

void Tour::reportFrame(const QString& anchor, const QRectF& frame) {
    const std::optional<TourAnchor> known = tourAnchorFrom(anchor);
    if (!known) return;
    const auto found = m_frames.find(*known);
    // Views may report on every layout pass; only a frame that differs is stored and signalled.
    if (found != m_frames.end() && found->second == frame) return;
    m_frames[*known] = frame;
    Q_EMIT framesChanged();
}

std::optional<QRectF> Tour::spot(std::optional<QRectF> frame, QPointF origin, QSizeF overlay) {
    if (!frame) return std::nullopt;
    // A frame at (100, 50) sized 40 by 20, with the overlay at the origin, becomes (94, 44) sized
    // 52 by 32.
    const QRectF grown = frame->translated(-origin).adjusted(-6, -6, 6, 6);
    // The growth alone adds 12 to each side, so a frame of zero width or height gives no spot. One
    // that only touches the overlay's edge counts as outside.
    if (grown.width() > 12 && grown.height() > 12 && grown.right() > 0 && grown.bottom() > 0 &&
        grown.left() < overlay.width() && grown.top() < overlay.height())
        return grown;
    return std::nullopt;
}

// Tries below the spot, then above, then the right, then the left. With gap 18 and margin 22, an
// overlay of 1000 by 700, a card of 300 by 200 and a spot at (400, 100) sized 100 by 50, the card
// fits below, as 22 + 150 + 18 + 200 is 390, and lands at (300, 168). With the spot's top at 600
// it goes above, at y 382.
QPointF Tour::cardOrigin(std::optional<QRectF> spot, QSizeF overlay, QSizeF card, double g, double m) {
    const double W = overlay.width(), H = overlay.height(), w = card.width(), h = card.height();
    if (!spot) return {(W - w) / 2, std::max(m, (H - h) / 2)};
    const QRectF& s = *spot;
    const double xc = std::min(W - w - m, std::max(m, s.center().x() - w / 2));
    if (m + s.bottom() + g + h <= H) return {xc, s.bottom() + g};
    if (m <= s.top() - g - h) return {xc, s.top() - g - h};
    // Reached when the spot is too tall for the card to fit above or below it. The card is then
    // centred on the spot's height, held within the margins.
    const double x = m + s.right() + g + w <= W ? s.right() + g : std::max(m, s.left() - g - w);
    return {x, std::min(H - h - m, std::max(m, s.center().y() - h / 2))};
}

QRectF Tour::spotFor(double originX, double originY, double width, double height) const {
    std::optional<QRectF> frame;
    if (const auto anchor = current().anchor) {
        const auto found = m_frames.find(*anchor);
        if (found != m_frames.end()) frame = found->second;
    }
    // A step whose view has not reported a frame gives a null rectangle, which cardOriginFor()
    // reads as "no spot" and answers with a centred card.
    return spot(frame, {originX, originY}, {width, height}).value_or(QRectF());
}

QPointF Tour::cardOriginFor(const QRectF& spotRect, double width, double height, double cardWidth,
                            double cardHeight) const {
    const std::optional<QRectF> s = spotRect.isNull() ? std::nullopt : std::optional<QRectF>(spotRect);
    return cardOrigin(s, {width, height}, {cardWidth, cardHeight});
}

void Tour::returnBorrowedDemo() {
    const QVariant borrowed =
        UserDefaults::standard()->value(QStringLiteral("sorvel.proto.tour.borrowedDemo"));
    // Only a value stored as a real boolean counts; a string "true" is ignored.
    if (!(borrowed.userType() == QMetaType::Bool && borrowed.toBool())) return;
    // Cleared before the demo check, so the mark is used up even when the demo data is already
    // off.
    UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.tour.borrowedDemo"), false);
    if (!Preferences::demoData()) return;
    UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.demo"), false);
    AppState::shared().refreshAfterDemoSwitch();
}

} // namespace sorvel::proto
