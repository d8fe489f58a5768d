#pragma once

#include "Library/Item.h"
#include "Notes/NoteNode.h"
#include "Services/PlaybackTarget.h"
#include "Services/Navigation.h"
#include "SorvelRecorder/RecordingAudioSources.h"
#include "SorvelStorage/Clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class QQmlEngine;
class QJSEngine;
class QWindow;

namespace sorvel::proto {

class CancellableWait;
class Library;
class NotesState;
class Recorder;
class RecordingSetup;
class RecordingState;
struct BatchTranscriptionReservation;
struct ProcessingHandOver;

// The root state of the main window, which every screen reads and most features write: where the
// window is (route, list filter, selected record, detail tab, add-screen mode), the lane, the
// search text, favourites, inline renaming, the simulated playback of records without audio, the
// transient notice, and deletion with its undo stack. The shared instance's creation runs the
// second wave of the start-up. Main thread only; assigning the value already held tells nobody.
// QML speaks routes, filters, tabs and modes by their case names.
class AppState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString route READ routeName NOTIFY routeChanged)
    Q_PROPERTY(QString filter READ filterName WRITE setFilterName NOTIFY filterChanged)
    Q_PROPERTY(QString addMode READ addModeName NOTIFY addModeChanged)
    Q_PROPERTY(int selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(bool favouriteNoteSelected READ favouriteNoteSelected WRITE setFavouriteNoteSelected NOTIFY
                   favouriteNoteSelectedChanged)
    // The memory chat open on the chats route; empty for none.
    Q_PROPERTY(QString chat READ chatText WRITE setChatText NOTIFY chatChanged)
    Q_PROPERTY(QString tab READ tabName WRITE setTabName NOTIFY tabChanged)
    Q_PROPERTY(bool themeBarOpen READ themeBarOpen WRITE setThemeBarOpen NOTIFY themeBarOpenChanged)
    Q_PROPERTY(bool hotkeysOpen READ hotkeysOpen WRITE setHotkeysOpen NOTIFY hotkeysOpenChanged)
    Q_PROPERTY(bool navigationCollapsed READ navigationCollapsed WRITE setNavigationCollapsed NOTIFY
                   navigationCollapsedChanged)
    Q_PROPERTY(bool laneHidden READ laneHidden WRITE setLaneHidden NOTIFY laneHiddenChanged)
    Q_PROPERTY(bool lanePeek READ lanePeek WRITE setLanePeek NOTIFY lanePeekChanged)
    Q_PROPERTY(bool laneShown READ laneShown NOTIFY laneShownChanged)
    Q_PROPERTY(QDateTime taskDay READ taskDay WRITE setTaskDay NOTIFY taskDayChanged)
    // "stream" or "grid".
    Q_PROPERTY(QString calendarMode READ calendarMode WRITE setCalendarMode NOTIFY calendarModeChanged)
    // One-shot request that the lane's search field consumes by turning it off.
    Q_PROPERTY(bool searchFocused READ searchFocused WRITE setSearchFocused NOTIFY searchFocusedChanged)
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(bool addInputFocusRequested READ addInputFocusRequested WRITE setAddInputFocusRequested NOTIFY
                   addInputFocusRequestedChanged)
    // "ready", "firstLoad", "refreshing" or "failed" (with laneFailure).
    Q_PROPERTY(QString laneState READ laneStateName NOTIFY laneStateChanged)
    Q_PROPERTY(QString laneFailure READ laneFailure NOTIFY laneStateChanged)
    Q_PROPERTY(bool appPickerOpen READ appPickerOpen WRITE setAppPickerOpen NOTIFY appPickerOpenChanged)
    Q_PROPERTY(bool startingRecording READ startingRecording NOTIFY startingRecordingChanged)
    // What the running recording captures; both false while nothing records.
    Q_PROPERTY(bool recordingMicrophone READ recordingMicrophone NOTIFY recordingSourcesChanged)
    Q_PROPERTY(bool recordingSystem READ recordingSystem NOTIFY recordingSourcesChanged)
    // The title the last stopped recording was handed on with.
    Q_PROPERTY(QString processingTitle READ processingTitle NOTIFY processingTitleChanged)
    // The record whose title is edited in place; 0 for none.
    Q_PROPERTY(int renamingID READ renamingValue WRITE setRenamingValue NOTIFY renamingIDChanged)
    // The record waiting for the delete confirmation (0 for none), its title and what deleting
    // it does to its files.
    Q_PROPERTY(int deletingID READ deletingID NOTIFY deletingItemChanged)
    Q_PROPERTY(QString deletingTitle READ deletingTitle NOTIFY deletingItemChanged)
    Q_PROPERTY(QString deletingConsequence READ deletingConsequence NOTIFY deletingItemChanged)
    Q_PROPERTY(bool playing READ playing NOTIFY playingChanged)
    Q_PROPERTY(int position READ position NOTIFY positionChanged)
    Q_PROPERTY(QString positionText READ positionText NOTIFY positionChanged)
    Q_PROPERTY(double playProgress READ playProgress WRITE setPlayProgress NOTIFY playProgressChanged)
    // The transient notice shown at the bottom of the window; empty for none.
    Q_PROPERTY(QString undoNotice READ undoNoticeText NOTIFY undoNoticeChanged)
    // The lane's records for the filter and the search text: id, kind, title, when, duration,
    // favourite and hit (the matching transcript line, or empty).
    Q_PROPERTY(QVariantList items READ itemRows NOTIFY itemsChanged)
    // The record shown (0 for none) and its kind's case name.
    Q_PROPERTY(int currentID READ currentID NOTIFY currentChanged)
    Q_PROPERTY(QString currentTitle READ currentTitle NOTIFY currentChanged)
    Q_PROPERTY(QString currentKind READ currentKind NOTIFY currentChanged)
    Q_PROPERTY(bool hasCurrentFavouriteNote READ hasCurrentFavouriteNote NOTIFY currentChanged)
    Q_PROPERTY(int undoCount READ undoCount NOTIFY undoStackChanged)
    // The library the root state lists, for the views that show its records themselves.
    Q_PROPERTY(QObject* library READ libraryObject CONSTANT)

public:
    // The navigation values under the names the screens built on the root state use.
    using Route = proto::Route;
    using Filter = proto::Filter;
    using AddMode = proto::AddMode;
    using DetailTab = proto::DetailTab;
    using LaneState = proto::LaneState;

    // One step of the undo stack: the undone action as it reads after "Отменено: ", and what
    // brings it back.
    struct UndoStep {
        QString title;
        std::function<void()> revert;
    };

    static constexpr int undoLimit = 10;
    static constexpr std::chrono::milliseconds noticeTime{2600};

    // The one instance; its creation runs the start-up's second wave (startUp). A call made while
    // that runs gets the instance, never a second creation.
    static AppState& shared();
    static AppState* create(QQmlEngine*, QJSEngine*);
    // Every field at its initial value, the stored ones from the standard defaults; nothing started.
    AppState(Library& library, NotesState& notes, RecordingState& recording,
             Clock clock = Clock::continuous(), QObject* parent = nullptr);
    ~AppState() override;

    // The second wave of the start-up, in its order; the deferred tasks A, B and C follow from
    // the event loop.
    void startUp();

    // ---- Fields ----
    [[nodiscard]] Route route() const { return m_route; }
    void setRoute(Route route);
    [[nodiscard]] Filter filter() const { return m_filter; }
    void setFilter(Filter filter);
    [[nodiscard]] AddMode addMode() const { return m_addMode; }
    void setAddMode(AddMode mode);
    [[nodiscard]] int selected() const { return m_selected; }
    void setSelected(int selected);
    [[nodiscard]] bool favouriteNoteSelected() const { return m_favouriteNoteSelected; }
    void setFavouriteNoteSelected(bool selected);
    [[nodiscard]] const std::optional<QString>& chat() const { return m_chat; }
    void setChat(std::optional<QString> chat);
    [[nodiscard]] DetailTab tab() const { return m_tab; }
    void setTab(DetailTab tab);
    [[nodiscard]] bool themeBarOpen() const { return m_themeBarOpen; }
    void setThemeBarOpen(bool open);
    [[nodiscard]] bool hotkeysOpen() const { return m_hotkeysOpen; }
    void setHotkeysOpen(bool open);
    [[nodiscard]] bool navigationCollapsed() const { return m_navigationCollapsed; }
    // Written back to the standard defaults at once.
    void setNavigationCollapsed(bool collapsed);
    [[nodiscard]] bool laneHidden() const { return m_laneHidden; }
    void setLaneHidden(bool hidden);
    [[nodiscard]] bool lanePeek() const { return m_lanePeek; }
    void setLanePeek(bool peek);
    [[nodiscard]] QDateTime taskDay() const { return m_taskDay; }
    void setTaskDay(const QDateTime& day);
    [[nodiscard]] QString calendarMode() const { return m_calendarMode; }
    void setCalendarMode(const QString& mode);
    [[nodiscard]] bool searchFocused() const { return m_searchFocused; }
    void setSearchFocused(bool focused);
    [[nodiscard]] const QString& query() const { return m_query; }
    void setQuery(const QString& query);
    [[nodiscard]] bool addInputFocusRequested() const { return m_addInputFocusRequested; }
    void setAddInputFocusRequested(bool requested);
    [[nodiscard]] LaneState laneState() const { return m_laneState; }
    void setLaneState(LaneState state, const QString& failure = {});
    [[nodiscard]] const QSet<int>& favouriteIDs() const { return m_favouriteIDs; }
    [[nodiscard]] bool laneHiddenByWidth() const { return m_laneHiddenByWidth; }
    [[nodiscard]] bool windowWasWide() const { return m_windowWasWide; }
    [[nodiscard]] bool appPickerOpen() const { return m_appPickerOpen; }
    void setAppPickerOpen(bool open);
    [[nodiscard]] bool startingRecording() const { return m_startingRecording; }
    // Set while a start is accepted and the recorder is not yet running.
    void setStartingRecording(bool starting) {
        if (m_startingRecording == starting) return;
        m_startingRecording = starting;
        Q_EMIT startingRecordingChanged();
    }
    [[nodiscard]] std::optional<int> renamingID() const { return m_renamingID; }
    void setRenamingID(std::optional<int> id);
    [[nodiscard]] const std::optional<Item>& deletingItem() const { return m_deletingItem; }
    void setDeletingItem(std::optional<Item> item);
    [[nodiscard]] bool playing() const { return m_playing; }
    [[nodiscard]] int position() const { return m_position; }
    [[nodiscard]] double playProgress() const { return m_playProgress; }
    void setPlayProgress(double progress);
    [[nodiscard]] const std::optional<QString>& undoNotice() const { return m_undoNotice; }
    // Any writer may change the notice; the timed clear leaves a changed one alone.
    void setUndoNotice(std::optional<QString> notice);
    [[nodiscard]] int noticeSerial() const { return m_noticeSerial; }
    [[nodiscard]] const QList<UndoStep>& undoStack() const { return m_undoStack; }
    [[nodiscard]] int undoCount() const { return int(m_undoStack.size()); }

    // ---- Navigation, selection, lane and favourites ----
    Q_INVOKABLE void show(const QString& route);
    void show(Route route);
    Q_INVOKABLE void openItem(int id, const QString& filter);
    void openItem(int id, Filter filter);
    [[nodiscard]] QList<Item> items(Filter matching) const;
    [[nodiscard]] QList<Item> items() const;
    [[nodiscard]] std::optional<QString> hit(const Item& item) const;
    [[nodiscard]] QList<NoteNode> favouriteNotes() const;
    [[nodiscard]] std::optional<NoteNode> currentFavouriteNote() const;
    [[nodiscard]] std::optional<Item> current() const;
    // Moves the selection through the visible records, then the favourite notes; stops at both ends.
    Q_INVOKABLE void step(int delta);
    [[nodiscard]] bool isFavourite(const Item& item) const;
    Q_INVOKABLE bool isFavourite(int id) const;
    void toggleFavourite(const Item& item);
    Q_INVOKABLE void toggleFavourite(int id);
    [[nodiscard]] bool laneShown() const;
    Q_INVOKABLE void toggleLane();
    Q_INVOKABLE void restoreLane();
    Q_INVOKABLE void reloadLane(bool firstTime = false);
    Q_INVOKABLE void focusSearch();
    Q_INVOKABLE void focusAddInput();
    Q_INVOKABLE void newNote();
    Q_INVOKABLE void startRename();
    Q_INVOKABLE void openTab(const QString& tab);
    Q_INVOKABLE void refreshAfterDemoSwitch();
    [[nodiscard]] Q_INVOKABLE int openTaskCount() const;
    // The navigation column's count of a filter's slice.
    [[nodiscard]] Q_INVOKABLE int filterCount(const QString& filter) const;
    [[nodiscard]] int count(Filter filter) const;
    // The window's width class: at or above the threshold it is wide.
    [[nodiscard]] static int widthThreshold(bool navigationCollapsed);
    void windowWidthChanged(double width);
    // Widens the window titled "SORVEL" to the threshold when it is narrower, within its screen.
    void widenForLane();
    // The width a narrow window grows to on a screen whose visible area is that wide.
    [[nodiscard]] static int widenedWidth(int threshold, int visibleWidth);

    // ---- Transient notice and playback hooks ----
    // Journals the text and shows it for 2.6 s; a newer notice replaces it at once.
    Q_INVOKABLE void showNotice(const QString& text);
    // Ends the notice early (a click on it, a route change): its clear is cancelled first.
    Q_INVOKABLE void dismissNotice();
    [[nodiscard]] std::optional<PlaybackTarget> playbackTarget() const;
    void loadPlayback(const std::optional<PlaybackTarget>& target = std::nullopt);
    Q_INVOKABLE void togglePlay();
    Q_INVOKABLE void seek(int seconds);
    [[nodiscard]] QString positionText() const;

    // ---- Deletion with undo ----
    void requestDelete(const Item& item);
    Q_INVOKABLE void requestDelete(int id);
    Q_INVOKABLE void confirmDelete();
    // The confirmation's cancel: nothing is deleted.
    Q_INVOKABLE void cancelDelete();
    void registerUndo(const QString& title, std::function<void()> revert);
    Q_INVOKABLE void undo();

    // ---- Recording control ----
    // The microphone and all system sound, then a start.
    Q_INVOKABLE void recordEverything();
    // Checks, then starts a recording of what the recording setup chose.
    Q_INVOKABLE void startRecording();
    // The add screen, ready to choose an application.
    Q_INVOKABLE void openRecording();
    Q_INVOKABLE void togglePause();
    // Stops the running recording and hands it to processing; only a broken capture gives a reason.
    void stopRecording(const std::optional<QString>& reason);
    Q_INVOKABLE void stopRecording() { stopRecording(std::nullopt); }
    // The user closes the window during a recording and says to stop it: the recording stops and
    // is handed to processing as usual, then the application quits.
    Q_INVOKABLE void stopRecordingAndQuit();
    // A capture that broke: told, then stopped with the reason.
    void recordingBroke(const QString& reason);
    // The live page's "Скриншот": a screenshot into the running session's folder, if any.
    Q_INVOKABLE void screenshot();
    // The live page's widget chips: the form's title, empty for none; remembered.
    Q_INVOKABLE void showWidget(const QString& form);
    // An interface sound by its file's name, handed to the sound queue.
    Q_INVOKABLE void tapSound(const QString& sound) const { tap(sound); }
    [[nodiscard]] const std::optional<recorder::RecordingAudioSources>& recordingSources() const {
        return m_recordingSources;
    }
    [[nodiscard]] bool recordingMicrophone() const {
        return m_recordingSources && m_recordingSources->includesMicrophone;
    }
    [[nodiscard]] bool recordingSystem() const {
        return m_recordingSources && m_recordingSources->capturesSystemAudio();
    }
    [[nodiscard]] const QString& processingTitle() const { return m_processingTitle; }
    [[nodiscard]] bool holdsReservation() const { return m_recordingReservation != nullptr; }
    // The recorder and the setup the commands use; the shared ones unless a test gives others.
    void useRecorder(Recorder& recorder, RecordingSetup& setup);
    [[nodiscard]] Recorder& recorder() const;
    [[nodiscard]] RecordingSetup& recordingSetup() const;
    // The title a recording stopped now gets.
    [[nodiscard]] QString recordingTitle() const;

    // ---- QML forms of the fields ----
    [[nodiscard]] QString routeName() const { return caseName(m_route); }
    [[nodiscard]] QString filterName() const { return caseName(m_filter); }
    void setFilterName(const QString& filter);
    [[nodiscard]] QString addModeName() const { return caseName(m_addMode); }
    [[nodiscard]] QString chatText() const { return m_chat.value_or(QString()); }
    void setChatText(const QString& chat);
    [[nodiscard]] QString tabName() const { return caseName(m_tab); }
    void setTabName(const QString& tab);
    [[nodiscard]] QString laneStateName() const;
    [[nodiscard]] const QString& laneFailure() const { return m_laneFailure; }
    [[nodiscard]] int renamingValue() const { return m_renamingID.value_or(0); }
    void setRenamingValue(int id);
    [[nodiscard]] int deletingID() const { return m_deletingItem ? m_deletingItem->id : 0; }
    [[nodiscard]] QString deletingTitle() const { return m_deletingItem ? m_deletingItem->title : QString(); }
    [[nodiscard]] QString deletingConsequence() const;
    [[nodiscard]] QString undoNoticeText() const { return m_undoNotice.value_or(QString()); }
    [[nodiscard]] QVariantList itemRows() const;
    [[nodiscard]] int currentID() const { return m_current ? m_current->id : 0; }
    [[nodiscard]] QString currentTitle() const { return m_current ? m_current->title : QString(); }
    [[nodiscard]] QString currentKind() const;
    [[nodiscard]] bool hasCurrentFavouriteNote() const { return m_hasCurrentFavouriteNote; }
    [[nodiscard]] QObject* libraryObject() const;

Q_SIGNALS:
    void routeChanged();
    void filterChanged();
    void addModeChanged();
    void selectedChanged();
    void favouriteNoteSelectedChanged();
    void chatChanged();
    void tabChanged();
    void themeBarOpenChanged();
    void hotkeysOpenChanged();
    void navigationCollapsedChanged();
    void laneHiddenChanged();
    void lanePeekChanged();
    void laneShownChanged();
    void taskDayChanged();
    void calendarModeChanged();
    void searchFocusedChanged();
    void queryChanged();
    void addInputFocusRequestedChanged();
    void laneStateChanged();
    void favouriteIDsChanged();
    void appPickerOpenChanged();
    void startingRecordingChanged();
    void recordingSourcesChanged();
    void processingTitleChanged();
    void renamingIDChanged();
    void deletingItemChanged();
    void playingChanged();
    void positionChanged();
    void playProgressChanged();
    void undoNoticeChanged();
    void undoStackChanged();
    void itemsChanged();
    void currentChanged();
    void playbackTargetChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Recomputes what derives from the fields (lane shown, the current record, the playback
    // target) and tells what changed.
    void derive();
    void libraryChanged();
    // The records the filter keeps, narrowed by the search when searched, in library order and
    // without copying them, until visit returns false. Each change of the library asks for the
    // current record: a copy of the lane each time would churn the heap.
    void visitLane(Filter matching, bool searched, const std::function<bool(const Item&)>& visit) const;
    void setFavouriteIDs(QSet<int> ids);
    void setPlaying(bool playing);
    void setPosition(int position);
    void deleteItem(const Item& item, const QString& title);
    void selectFirstIfDeleted(int id);
    void watchWindowWidth();
    void watchWindow(QWindow* window);
    void tap(const QString& sound) const;
    void play(const QString& sound) const;
    static QCoro::Task<> clearNoticeLater(QPointer<AppState> self, std::shared_ptr<CancellableWait> wait,
                                          int serial, QString text);
    static QCoro::Task<> settleLane(QPointer<AppState> self, std::shared_ptr<CancellableWait> wait);
    static QCoro::Task<> updatesTask(QPointer<AppState> self);
    static QCoro::Task<> unfinishedTask(QPointer<AppState> self);
    static QCoro::Task<> startTask(QPointer<AppState> self, recorder::RecordingAudioSources sources);
    static QCoro::Task<> pauseTask(QPointer<AppState> self, QString session, bool wasPaused);
    static QCoro::Task<> stopTask(QPointer<AppState> self, std::shared_ptr<ProcessingHandOver> handOver,
                                  std::optional<QString> reason);
    void setRecordingSources(std::optional<recorder::RecordingAudioSources> sources);

    Library& m_library;
    NotesState& m_notes;
    RecordingState& m_recording;
    Clock m_clock;

    Filter m_filter = Filter::all;
    Route m_route = Route::add;
    AddMode m_addMode = AddMode::idle;
    int m_selected = 1;
    bool m_favouriteNoteSelected = false;
    std::optional<QString> m_chat;
    DetailTab m_tab = DetailTab::transcript;
    bool m_themeBarOpen = false;
    bool m_hotkeysOpen = false;
    bool m_navigationCollapsed = false;
    bool m_laneHidden = false;
    bool m_lanePeek = false;
    QDateTime m_taskDay;
    QString m_calendarMode = QStringLiteral("stream");
    bool m_searchFocused = false;
    QString m_query;
    bool m_addInputFocusRequested = false;
    LaneState m_laneState = LaneState::ready;
    QString m_laneFailure;
    QSet<int> m_favouriteIDs;
    bool m_laneHiddenByWidth = false;
    bool m_windowWasWide = true;
    bool m_appPickerOpen = false;
    bool m_startingRecording = false;
    std::optional<recorder::RecordingAudioSources> m_recordingSources;
    std::shared_ptr<BatchTranscriptionReservation> m_recordingReservation;
    // Quit once the recording being stopped has been handed over.
    bool m_quitWhenStopped = false;
    Recorder* m_recorder = nullptr;
    RecordingSetup* m_recordingSetup = nullptr;
    QString m_processingTitle;
    std::optional<int> m_renamingID;
    std::optional<Item> m_deletingItem;
    bool m_playing = false;
    int m_position = 0;
    double m_playProgress = 0;
    QList<UndoStep> m_undoStack;
    std::optional<QString> m_undoNotice;
    std::shared_ptr<CancellableWait> m_noticeTask;
    int m_noticeSerial = 0;

    // What derive() last told.
    bool m_laneShownNow = true;
    std::optional<Item> m_current;
    bool m_hasCurrentFavouriteNote = false;
    std::optional<PlaybackTarget> m_playbackTarget;

    std::shared_ptr<CancellableWait> m_laneWait;
    QTimer* m_callWatch = nullptr;
    QList<QPointer<QWindow>> m_watchedWindows;
};

} // namespace sorvel::proto
