/*
 * Queues tellings about damaged files, hands them to the sink in batches and removes their marks
 * afterwards. New damage and marks found at a start both pass through enqueue, which drops repeats
 * and schedules a delivery; setting a sink schedules one too, so tellings may come before or after
 * it. Everything works on one shared State without a lock, so the calls must stay on one thread.
 */
#include "Services/StoreDamage.h"

#include "Journal/Trace.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/JsonCodec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <utility>

namespace sorvel::proto::StoreDamage {

namespace {

constexpr auto markSuffix = ".untold";

struct State {
    Sink sink;
    std::chrono::milliseconds onScreen{0};
    QList<Told> waiting;
    // Set while a delivery is scheduled, so several tellings in one turn reach the sink as one
    // batch.
    bool queued = false;
    // Marks of what is on screen now, to go at its end or at the quit.
    QStringList shown;
    bool quitWatched = false;
};

State& state() {
    static State shared;
    return shared;
}

void deliver() {
    State& now = state();
    now.queued = false;
    if (!now.sink || now.waiting.isEmpty()) return;
    // Emptied before the sink is called: a telling made from inside the sink joins a fresh list
    // and gets its own delivery.
    const QList<Told> batch = std::exchange(now.waiting, {});
    now.sink(batch);
    QStringList marks;
    for (const Told& told : batch)
        if (!told.mark.isEmpty()) marks.append(told.mark);
    if (marks.isEmpty()) return;
    // The mark goes once the telling has been on screen its time, or the application quits
    // meanwhile: only a kill before then tells it again.
    auto* application = QCoreApplication::instance();
    // Without an application there is no event loop to time the marks, so they go as soon as the
    // sink returns.
    if (!application) {
        for (const QString& mark : marks) QFile::remove(mark);
        return;
    }
    now.shown.append(marks);
    const auto forget = [marks] {
        for (const QString& mark : marks) {
            state().shown.removeOne(mark);
            QFile::remove(mark);
        }
    };
    QTimer::singleShot(now.onScreen, application, forget);
    // Connected once for all batches: the handler reads the shown list at the quit, so it covers
    // marks added later.
    if (!now.quitWatched) {
        now.quitWatched = true;
        QObject::connect(application, &QCoreApplication::aboutToQuit, application, [] {
            for (const QString& mark : std::exchange(state().shown, {})) QFile::remove(mark);
        });
    }
}

// On the event loop's next turn: a store that tells while it is being made (the notice centre's
// own) is never called back into before it is whole.
void deliverSoon() {
    State& now = state();
    // Without a sink the telling just stays in the list; setSink calls this again.
    if (!now.sink || now.queued) return;
    auto* application = QCoreApplication::instance();
    if (!application) return deliver();
    now.queued = true;
    QTimer::singleShot(0, application, &deliver);
}

// A telling with a mark is a repeat when the same mark waits; one without is compared by title and
// detail. Only what still waits is compared, not what was already handed over.
void enqueue(Told told) {
    for (const Told& waiting : state().waiting)
        if (told.mark.isEmpty() ? waiting.title == told.title && waiting.detail == told.detail
                                : waiting.mark == told.mark)
            return;
    state().waiting.append(std::move(told));
    deliverSoon();
}

} // namespace

QString notice(const QString& title) {
    return title + QStringLiteral(" - перенёс всё, что удалось прочитать");
}

QString detail(const Damage& damage) {
    QString counts = damage.kept;
    // With kept "заметок: 12" and lost 3 the brackets hold "заметок: 12; не прочиталось: 3"; with
    // lost 0 just the first part.
    if (damage.lost > 0) counts += QStringLiteral("; не прочиталось: %1").arg(damage.lost);
    QString out = QStringLiteral("Всё, что удалось прочитать, перенёс (") + counts + QStringLiteral(").");
    out += damage.copy.isEmpty() ? QStringLiteral(" Копию повреждённого файла сохранить не удалось.")
                                 : QStringLiteral(" Повреждённый файл сохранён: ") + damage.copy;
    return out;
}

// "/d/notes.bad" gives "/d/.notes.bad.untold". takeUntold finds marks by this leading dot and
// suffix, so the two must change together.
QString markOf(const QString& copy) {
    const QFileInfo info(copy);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1String(markSuffix);
}

bool tell(const Damage& damage) {
    Told told{damage.title, detail(damage), {}};
    Trace::write(Trace::Kind::failure, told.title + QStringLiteral(": ") + told.detail);
    bool marked = false;
    if (!damage.copy.isEmpty()) {
        const QByteArray bytes =
            QJsonDocument(QJsonObject{{QStringLiteral("title"), told.title}, {QStringLiteral("detail"), told.detail}})
                .toJson(QJsonDocument::Compact);
        // A failure here leaves told.mark empty: the telling is still queued below, but nothing on
        // disk would bring it back after a kill.
        try {
            // What a kill in the mark's own write left.
            AtomicFile::sweep(markOf(damage.copy));
            AtomicFile::write(markOf(damage.copy), bytes, {.mode = 0600, .createFolder = false});
            told.mark = markOf(damage.copy);
            marked = true;
        } catch (const std::exception&) {
            Trace::write(Trace::Kind::failure, QStringLiteral("повреждённый файл: отметка о несказанном не легла рядом с ") +
                                                   QFileInfo(damage.copy).fileName());
        }
    }
    enqueue(std::move(told));
    return marked;
}

void takeUntold(const QString& folder) {
    // A mark's own write a kill cut short.
    AtomicFile::sweep(folder, [](const AtomicFile::Temporary& temporary) {
        return temporary.cut || temporary.target.endsWith(QLatin1String(markSuffix));
    });
    const QDir dir(folder);
    for (const QString& name :
         dir.entryList({QStringLiteral(".*") + QLatin1String(markSuffix)}, QDir::Files | QDir::Hidden, QDir::Name)) {
        const QString mark = dir.filePath(name);
        QFile file(mark);
        // A file that does not open, has 65536 bytes or more, or does not parse gives an empty
        // object, and the test for empty texts then removes it.
        const std::optional<QJsonValue> read =
            file.open(QIODevice::ReadOnly) && file.size() < 65536 ? json::tryParseQt(file.readAll()) : std::nullopt;
        const QJsonObject object = read ? read->toObject() : QJsonObject();
        const QString title = object.value(QStringLiteral("title")).toString();
        const QString said = object.value(QStringLiteral("detail")).toString();
        if (title.isEmpty() || said.isEmpty()) {
            // Never one of ours: a mark is written whole or not at all.
            QFile::remove(mark);
            continue;
        }
        Trace::write(Trace::Kind::state, QStringLiteral("повреждённый файл: скажу ещё раз - ") + title);
        // The mark stays on disk and travels with the telling, so another kill before its screen
        // time ends leaves it for the next start.
        enqueue({title, said, mark});
    }
}

QList<Told> waiting() {
    return state().waiting;
}

void setSink(Sink sink, std::chrono::milliseconds onScreen) {
    state().sink = std::move(sink);
    state().onScreen = onScreen;
    deliverSoon();
}

void clearSink() {
    state().sink = {};
    // A delivery already scheduled still fires, but finds no sink and returns. If a new sink is
    // set before that, the earlier one delivers the batch and the later finds nothing waiting.
    state().queued = false;
}

void reset() {
    clearSink();
    state().waiting.clear();
    state().shown.clear();
}

} // namespace sorvel::proto::StoreDamage
