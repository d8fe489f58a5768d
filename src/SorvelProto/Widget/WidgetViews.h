#pragma once

#include "Library/Turn.h"
#include "SorvelRecorder/RecordingAudioSources.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace sorvel::proto {

// The rules the widget's views show, kept here so they can be read as tables: which items the
// compact strip holds, the processing row's texts, the record page's source label and mark
// feedback, the moment's transcript line. Pure functions; the QML singleton reads the shared
// states for them.
namespace WidgetRules {

// What the compact strip shows, item by item.
struct CompactInputs {
    bool recording = false;
    bool paused = false;
    bool processing = false;
    QString peek;
    int unread = 0;
    bool liveAllowed = false;
    bool togglesPanel = false;
    bool collapsed = true;
};
struct CompactItems {
    bool dotActive = false;
    bool peek = false;
    bool wordmark = false;
    bool clock = false;
    bool unread = false;
    bool paused = false;
    bool liveChip = false;
    bool wave = false;
    bool spacer = false;
    bool pauseAndStop = false;
    bool progress = false;
    bool record = false;
    bool toggle = false;
    // "play.fill" or "pause.fill"; "chevron.up" or "chevron.down" with their tooltips.
    QString pauseSymbol;
    QString toggleSymbol;
    QString toggleTip;
    friend bool operator==(const CompactItems&, const CompactItems&) = default;
};
CompactItems compactItems(const CompactInputs& inputs);

// "Сохраняю запись", "Расшифровываю", "Разделяю голоса", "Готово"; the percentage ("" when
// negative).
QString progressLabel(int step);
QString progressPercent(int progress);

// What the record page says is being recorded.
QString sourceLabel(const std::optional<recorder::RecordingAudioSources>& sources);
// The line under the mark button.
QString momentFeedback(std::optional<int> lastMark, const std::map<int, QString>& notes);
// The transcript line spoken at the moment: from the last line back, the first that starts at
// or before it (a line whose start cannot be read matches a moment that is not negative).
std::optional<Turn> momentLine(const QList<Turn>& turns, std::optional<int> moment);
// The first `count` characters (grapheme clusters) of a text.
QString firstCharacters(const QString& text, int count);

} // namespace WidgetRules

class WidgetViews : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Moves on at every change of the library's records or transcripts, for the views that read them.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)

public:
    static WidgetViews* create(QQmlEngine*, QJSEngine*);
    [[nodiscard]] int revision() const { return m_revision; }
    explicit WidgetViews(QObject* parent);

    // The strip's items for the shared states: a map of the CompactItems fields.
    Q_INVOKABLE QVariantMap compactItems(bool togglesPanel) const;
    Q_INVOKABLE QString progressLabel(int step) const { return WidgetRules::progressLabel(step); }
    Q_INVOKABLE QString progressPercent(int progress) const { return WidgetRules::progressPercent(progress); }
    Q_INVOKABLE QString sourceLabel() const;
    Q_INVOKABLE QString momentFeedback() const;
    Q_INVOKABLE QString clock(int seconds) const;
    Q_INVOKABLE QString firstCharacters(const QString& text, int count) const {
        return WidgetRules::firstCharacters(text, count);
    }
    // The moment page: whether the saved record is in the library, and its line ("" for none).
    Q_INVOKABLE bool savedRecordExists() const;
    // The saved page: the saved record's transcription failed (its list badge says so).
    Q_INVOKABLE bool savedRecordFailed() const;
    Q_INVOKABLE QString momentLineText() const;
    // "Открыть в транскрипте": the record on its transcript tab, the line's beginning in the find bar.
    Q_INVOKABLE void openMoment() const;

Q_SIGNALS:
    void revisionChanged();

private:
    int m_revision = 0;
};

} // namespace sorvel::proto
