/*
 * Supplies QML with ready-made strings and numbers about the usage windows, reading Limits and
 * PlanLimits on every call and caching nothing. The constructor passes each Limits::serverChanged
 * on as changed, which makes bindings run the getters again. The static bar helpers know no
 * window: the view hands them the share that is left, 0 to 1, and the note to show.
 */
#include "UsageViews.h"

#include "Limits.h"
#include "PlanLimits.h"

#include <QJSEngine>
#include <algorithm>

namespace sorvel::proto {
namespace {

QString returnsAt(const QDateTime& date) {
    return PlanLimits::returns(date, Limits::shared().now());
}

} // namespace

UsageViews& UsageViews::shared() {
    static UsageViews* views = new UsageViews;
    return *views;
}

UsageViews* UsageViews::create(QQmlEngine*, QJSEngine*) {
    // The engine would otherwise own the object returned from create and delete it on shutdown,
    // leaving shared() with a dangling pointer.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

UsageViews::UsageViews() {
    connect(&Limits::shared(), &Limits::serverChanged, this, &UsageViews::changed);
}

QString UsageViews::barStatus(double left, const QString& note) {
    // The ends win over the note: 0 reads as used up and 0.996 as full, while 0.99 shows the note.
    // NaN fails both comparisons and shows the note too.
    if (left <= 0) return QStringLiteral("объём кончился");
    if (left >= 0.995) return QStringLiteral("полный объём");
    return note;
}

double UsageViews::barFill(double left) {
    // NaN from a broken report draws no fill rather than a wild one.
    if (!(left > 0)) return 0;
    return std::min(left, 1.0);
}

bool UsageViews::barLow(double left) {
    return left <= 0.2;
}

bool UsageViews::known() const {
    return Limits::shared().known();
}

double UsageViews::sessionLeft() const {
    return PlanLimits::shared().sessionLeft();
}

double UsageViews::weekLeft() const {
    return PlanLimits::shared().weekLeft();
}

QString UsageViews::sessionNote() const {
    return QStringLiteral("вернётся ") + returnsAt(Limits::shared().windowResetsAt());
}

QString UsageViews::weekNote() const {
    return QStringLiteral("вернётся ") + returnsAt(Limits::shared().weekResetsAt());
}

QString UsageViews::estimate() const {
    const std::optional<QString> rough = PlanLimits::shared().roughly(PlanLimits::Work::summary);
    if (!rough) return {};
    return QStringLiteral("По нашим замерам ") + *rough +
           QStringLiteral(". Это прикидка: длинная встреча съедает больше короткой.");
}

QString UsageViews::hint() const {
    const PlanLimits& plan = PlanLimits::shared();
    // Both gates must pass: volume is low and an estimate exists, otherwise the hint stays empty
    // and hidden.
    if (!plan.isLow()) return {};
    const std::optional<QString> rough = plan.roughly(PlanLimits::Work::summary);
    if (!rough) return {};
    // Always the session window's return, whichever window is lower.
    return QStringLiteral("Объёма нейросети осталось немного: ") + *rough + QStringLiteral(". Вернётся ") +
           returnsAt(Limits::shared().windowResetsAt());
}

bool UsageViews::forkSession() const {
    // Before the first report this is false, so title and text use the weekly wording without
    // testing the week. When both windows are at 0, the session wins.
    return Limits::shared().known() && PlanLimits::shared().sessionLeft() <= 0;
}

QString UsageViews::forkTitle() const {
    return forkSession() ? QStringLiteral("Объём на эту сессию кончился")
                         : QStringLiteral("Недельный объём кончился");
}

QString UsageViews::forkText() const {
    const Limits& limits = Limits::shared();
    return QStringLiteral("Нейросеть снова возьмётся за работу ") +
           returnsAt(forkSession() ? limits.windowResetsAt() : limits.weekResetsAt()) +
           QStringLiteral(
               ". Запись, расшифровка, имена людей, поиск, правка и экспорт работают как обычно и без "
               "лимитов - они на этом компьютере.");
}

} // namespace sorvel::proto
