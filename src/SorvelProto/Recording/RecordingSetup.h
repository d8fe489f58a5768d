#pragma once

#include "SorvelRecorder/RecordableApplicationsClient.h"
#include "SorvelRecorder/RecordingAudioSources.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <optional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// What the next meeting recording captures.
enum class AudioSource { both, micOnly, app };

// The choice's short Russian label: "Микрофон и система", "Только микрофон", "Звук приложения".
QString rawValue(AudioSource source);
std::optional<AudioSource> audioSourceFromRawValue(const QString& raw);
// "both", "micOnly", "app", as the journal and QML name the cases.
QString caseName(AudioSource source);
std::optional<AudioSource> audioSourceFromCaseName(const QString& name);

// One application the picker offers. Equal by id and sounding: a new name or icon alone is no
// change of the list.
struct RunningApp {
    QString id;
    QString name;
    std::optional<QImage> icon;
    bool sounding = false;

    bool operator==(const RunningApp& other) const { return id == other.id && sounding == other.sounding; }
};

// The application's one choice of what the next meeting recording captures, the running
// applications the picker offers, and whether the sound server lets us take system sound. Kept in
// memory only: every launch starts with the microphone and all system sound. Main thread only;
// assigning the value already held tells nobody.
class RecordingSetup : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString source READ sourceName WRITE setSourceName NOTIFY sourceChanged)
    Q_PROPERTY(QString appID READ appID NOTIFY appChanged)
    Q_PROPERTY(QString appName READ appName NOTIFY appChanged)
    Q_PROPERTY(bool plusMic READ plusMic WRITE setPlusMic NOTIFY plusMicChanged)
    Q_PROPERTY(bool screenAccess READ screenAccess NOTIFY screenAccessChanged)
    // id, name, icon (an image address, empty for none) and sounding of each offered application.
    Q_PROPERTY(QVariantList apps READ appRows NOTIFY appsChanged)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(QString listFailure READ listFailureText NOTIFY listFailureChanged)
    Q_PROPERTY(bool unfiltered READ unfiltered NOTIFY unfilteredChanged)
    // id, title and detail of each source chip.
    Q_PROPERTY(QVariantList activeTags READ activeTagRows NOTIFY tagsChanged)
    // Transparent for none.
    Q_PROPERTY(QColor sourceTint READ sourceTintColor NOTIFY tagsChanged)
    Q_PROPERTY(QString blocker READ blockerText NOTIFY tagsChanged)
    // Said before «Записать» while the recordings' disk holds less than about half an hour of a
    // recording of this choice; empty otherwise. As free as lookAtDisk() last saw it.
    Q_PROPERTY(QString spaceWarning READ spaceWarning NOTIFY spaceWarningChanged)

public:
    struct SourceTag {
        int id = 0;
        QString title;
        QString detail;

        bool operator==(const SourceTag&) const = default;
    };

    static constexpr const char* systemBlocked = "Система не даёт доступ к звуку приложений";

    static RecordingSetup& shared();
    // Makes another setup the shared one (view tests over a scripted listing); before first use.
    static void useShared(RecordingSetup* setup);
    static RecordingSetup* create(QQmlEngine*, QJSEngine*);
    // The permission probe answers whether system sound may be taken; the microphone reader names
    // the default input's description (none without an input) and may block: it runs off the
    // main thread.
    RecordingSetup(recorder::RecordableApplicationsClient applications,
                   std::function<QCoro::Task<bool>()> screenAccessProbe,
                   std::function<std::optional<QString>()> microphoneName, QObject* parent = nullptr);
    // The live sound server. Not default-constructible, so QML takes the shared instance.
    explicit RecordingSetup(QObject* parent);

    [[nodiscard]] AudioSource source() const { return m_source; }
    void setSource(AudioSource source);
    [[nodiscard]] const std::optional<RunningApp>& app() const { return m_app; }
    void setApp(std::optional<RunningApp> app);
    [[nodiscard]] bool plusMic() const { return m_plusMic; }
    void setPlusMic(bool plusMic);
    [[nodiscard]] bool screenAccess() const { return m_screenAccess; }
    [[nodiscard]] const QList<RunningApp>& apps() const { return m_apps; }
    [[nodiscard]] bool loading() const { return m_loading; }
    [[nodiscard]] const std::optional<QString>& listFailure() const { return m_listFailure; }
    [[nodiscard]] bool unfiltered() const { return m_unfiltered; }
    // The default input's description as last read; none without an input.
    [[nodiscard]] const std::optional<QString>& microphone() const { return m_microphone; }

    [[nodiscard]] QList<SourceTag> activeTags() const;
    [[nodiscard]] std::optional<QColor> sourceTint() const;
    [[nodiscard]] std::optional<QString> blocker() const;
    // What a recording of this choice captures; none for an application source without one.
    [[nodiscard]] std::optional<recorder::RecordingAudioSources> sources() const;

    // The warning for that much free on the recordings' disk (none: the system cannot tell) and a
    // recording of those sources (none: microphone and system sound).
    static QString spaceWarning(std::optional<int64_t> available,
                                const std::optional<recorder::RecordingAudioSources>& sources);
    [[nodiscard]] QString spaceWarning() const { return spaceWarning(m_available, sources()); }
    // Where lookAtDisk() looks: the free bytes of the recordings' disk; replaceable for tests.
    std::function<std::optional<int64_t>()> freeSpace;

    // The chip detail of a default input: its name with a leading "Микрофон " dropped.
    static QString microphoneDetail(const std::optional<QString>& name);
    // The offered list from the listed applications, and whether it is everything listed because
    // nobody holds sound.
    struct Offer {
        QList<recorder::RecordableApplication> apps;
        bool unfiltered = false;
    };
    static Offer offer(const std::vector<recorder::RecordableApplication>& listed);
    // An application's icon: its icon-theme name, else the Icon= of its desktop entry (by id, or
    // the entry running that program); none when neither gives a picture.
    static std::optional<QImage> iconFor(const recorder::RecordableApplication& application);

    // Refreshes screenAccess and apps; one refresh at a time.
    Q_INVOKABLE void reload();
    // Reads the default input's name again (off the main thread); the last read asked for wins.
    Q_INVOKABLE void refreshMicrophone();
    // Reads the free space of the recordings' disk again (off the main thread).
    Q_INVOKABLE void lookAtDisk();
    // A page a recording begins from, or runs on, came or went: while one shows and the choice
    // takes the system's sound, the sinks' monitors stay open so the first second is kept.
    Q_INVOKABLE void pageShown(bool shown);
    // The picker's pick: the application becomes the choice and the source becomes app.
    Q_INVOKABLE void pick(const QString& id);
    // The offered application's icon, for the picker's image provider.
    [[nodiscard]] std::optional<QImage> iconOf(const QString& id) const;

    [[nodiscard]] QString sourceName() const { return caseName(m_source); }
    void setSourceName(const QString& name);
    [[nodiscard]] QString appID() const { return m_app ? m_app->id : QString(); }
    [[nodiscard]] QString appName() const { return m_app ? m_app->name : QString(); }
    [[nodiscard]] QVariantList appRows() const;
    [[nodiscard]] QString listFailureText() const { return m_listFailure.value_or(QString()); }
    [[nodiscard]] QVariantList activeTagRows() const;
    [[nodiscard]] QColor sourceTintColor() const { return sourceTint().value_or(QColor(Qt::transparent)); }
    [[nodiscard]] QString blockerText() const { return blocker().value_or(QString()); }

Q_SIGNALS:
    void sourceChanged();
    void appChanged();
    void plusMicChanged();
    void screenAccessChanged();
    void appsChanged();
    void loadingChanged();
    void listFailureChanged();
    void unfilteredChanged();
    void tagsChanged();
    void spaceWarningChanged();
    // A refresh has assigned its list or its failure.
    void reloaded();

private:
    void expectRecording() const;
    // Reads the name again whenever the sound server's default input changes (a headset
    // unplugged mid-call), as the recorder moves to it; for the shared setup, which never goes.
    void followDefaultInput();
    static RecordingSetup*& sharedSlot();
    void setLoading(bool loading);
    void setListFailure(std::optional<QString> failure);
    void setScreenAccess(bool access);
    void setMicrophone(std::optional<QString> name);
    void setApps(QList<RunningApp> apps);
    void setUnfiltered(bool unfiltered);

    recorder::RecordableApplicationsClient m_applications;
    std::function<QCoro::Task<bool>()> m_screenAccessProbe;
    std::function<std::optional<QString>()> m_microphoneName;

    AudioSource m_source = AudioSource::both;
    int m_pagesShown = 0;
    std::optional<RunningApp> m_app;
    bool m_plusMic = true;
    bool m_screenAccess = true;
    QList<RunningApp> m_apps;
    bool m_loading = false;
    std::optional<QString> m_listFailure;
    bool m_unfiltered = false;
    std::optional<QString> m_microphone;
    int m_microphoneReads = 0;
    std::optional<int64_t> m_available;
    int m_iconSerial = 0;
};

} // namespace sorvel::proto
