#pragma once

#include "MainWindow/NavRules.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

namespace sorvel::proto {

class AppState;
class NoticeCenter;
class RecordingState;
class SearchState;

// The sidebar's state as its QML binds it: the main entries with their counts, lit state, hints
// and recording line, the support popover's open state, and the tool buttons' clicks, which keep
// one passing panel open at a time. Made with the column and gone with it. Main thread only.
class NavModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // One map per entry, in order: key, title, hint, collapsedHint, count (-1 for none), active,
    // accent, recording (the clock, empty for none), paused, designIcon, systemIcon, textMark.
    Q_PROPERTY(QVariantList entries READ entries NOTIFY entriesChanged)
    Q_PROPERTY(bool supportOpen READ supportOpen WRITE setSupportOpen NOTIFY supportOpenChanged)

public:
    // Who opens the global search popup: SearchState.show() once the search has it.
    static std::function<void()>& showSearch();

    explicit NavModel(QObject* parent = nullptr);
    NavModel(AppState& app, RecordingState& recorder, NoticeCenter& notices, SearchState& search,
             QObject* parent = nullptr);

    [[nodiscard]] QVariantList entries() const { return m_entries; }
    [[nodiscard]] bool supportOpen() const { return m_supportOpen; }
    void setSupportOpen(bool open);

    // A main entry's click, by its key: the lists set the filter, then every entry shows its
    // route.
    Q_INVOKABLE void activate(const QString& key);
    Q_INVOKABLE void clickSupport();
    Q_INVOKABLE void clickNotices();
    Q_INVOKABLE void clickSearch();
    // Before the root's theme action: the other panels close while the bar is shut.
    Q_INVOKABLE void clickTheme();
    Q_INVOKABLE void clickSettings();
    Q_INVOKABLE void clickCollapse();

Q_SIGNALS:
    void entriesChanged();
    void supportOpenChanged();

private:
    [[nodiscard]] NavRules::Panels panels() const;
    void apply(const NavRules::Panels& panels);
    void rebuild();

    AppState& m_app;
    RecordingState& m_recorder;
    NoticeCenter& m_notices;
    SearchState& m_search;
    bool m_supportOpen = false;
    QVariantList m_entries;
};

} // namespace sorvel::proto
