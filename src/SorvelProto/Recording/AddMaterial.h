#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <functional>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// The imports the home page hands material to; each is empty until the import queue, the pasted
// notes and the watched folder fill it. A call that finds its hook empty takes nothing: its
// caller keeps what it had.
struct ImportHooks {
    // ImportQueue.shared.add(files).
    std::function<void(const QStringList& files)> add;
    // ImportQueue.shared.addLink(url).
    std::function<void(const QUrl& url)> addLink;
    // VideoLink.isVideoLink(url).
    std::function<bool(const QUrl& url)> isVideoLink;
    // DocumentNotes.savePasted(text).
    std::function<void(const QString& text)> savePasted;
    // ImportQueue.openPanel(), openVideoPanel(), WatchedFolder.choose().
    std::function<void()> openPanel;
    std::function<void()> openVideoPanel;
    std::function<void()> chooseWatchedFolder;
    // CallRecording.installed and CallRecording.start().
    std::function<bool()> callAppInstalled;
    std::function<void()> startCallRecording;

    static ImportHooks& shared();
};

// The home page's ways of bringing material in: the input line's classification, the drop, and
// the action rows that call other parts. Main thread only.
class AddMaterial : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The "Запись" section lists the conference call row only while its application is installed.
    Q_PROPERTY(bool callAppInstalled READ callAppInstalled NOTIFY callAppInstalledChanged)

public:
    // What the input line's text is, in the order it is tested.
    struct Input {
        enum class Kind { nothing, path, videoLink, otherLink, note };
        Kind kind = Kind::nothing;
        // The expanded path, the link or the trimmed text.
        QString value;

        bool operator==(const Input&) const = default;
    };

    static AddMaterial& shared();
    static AddMaterial* create(QQmlEngine*, QJSEngine*);
    // Not default-constructible, so QML takes the shared instance.
    explicit AddMaterial(QObject* parent);

    // Trimmed; an existing file or folder (tilde expanded against home) first, then an address
    // whose own scheme is exactly http or https, then note text. The scheme is read from the
    // text as typed: "HTTPS://…" is note text.
    static Input classify(const QString& text, const QString& home,
                          const std::function<bool(const QUrl&)>& isVideo);

    // Hands the text on and returns what the line keeps: empty once taken, the text when it was
    // refused or nothing could take it.
    Q_INVOKABLE QString submitLink(const QString& text);
    // Every dropped address in one call, in the order given.
    Q_INVOKABLE void drop(const QVariantList& urls);
    Q_INVOKABLE void openFiles();
    Q_INVOKABLE void openVideos();
    Q_INVOKABLE void watchFolder();
    Q_INVOKABLE void recordCall();
    [[nodiscard]] bool callAppInstalled() const;

    // Where the notices go; the root state's unless a test gives another.
    std::function<void(const QString&)> notice;

Q_SIGNALS:
    void callAppInstalledChanged();
};

} // namespace sorvel::proto
