#pragma once

#include "Settings/FolderSize.h"

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace sorvel::proto {

// What the settings pages show of owners QML does not reach itself (the meeting and dictation
// models, the voice, the folders and their sizes, the profile header) and the one call of each of
// their buttons. The pages keep no state of their own. Main thread only.
class SettingsPages : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Rows with a status, each {detail, status, tone, button, buttonEnabled}; an empty button is none.
    Q_PROPERTY(QVariantMap meetingModel READ meetingModel NOTIFY meetingModelChanged)
    Q_PROPERTY(QVariantMap dictationModel READ dictationModel NOTIFY dictationModelChanged)
    Q_PROPERTY(QVariantMap voiceModel READ voiceModel NOTIFY voiceModelChanged)
    Q_PROPERTY(QVariantMap everyProgram READ everyProgram NOTIFY everyProgramChanged)
    // {detail, status, tone, buttons}.
    Q_PROPERTY(QVariantMap watchedFolder READ watchedFolder NOTIFY watchedFolderChanged)
    // {letter, title, detail}.
    Q_PROPERTY(QVariantMap profile READ profile NOTIFY profileChanged)
    Q_PROPERTY(QString notesLine READ notesLine NOTIFY foldersChanged)
    // The recordings folder with its size once measured ("пусто" for nothing).
    Q_PROPERTY(QString recordingsLine READ recordingsLine NOTIFY foldersChanged)
    Q_PROPERTY(bool demo READ demo WRITE setDemo NOTIFY demoChanged)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    // Whether the account's memory is there to list, forget and export.

public:
    static SettingsPages& shared();
    static SettingsPages* create(QQmlEngine*, QJSEngine*);
    explicit SettingsPages(QObject* parent);

    [[nodiscard]] QVariantMap meetingModel() const;
    [[nodiscard]] QVariantMap dictationModel() const;
    [[nodiscard]] QVariantMap voiceModel() const;
    [[nodiscard]] QVariantMap everyProgram() const;
    [[nodiscard]] QVariantMap watchedFolder() const;
    [[nodiscard]] QVariantMap profile() const;
    [[nodiscard]] QString notesLine() const;
    [[nodiscard]] QString recordingsLine() const;
    [[nodiscard]] bool demo() const;
    void setDemo(bool on);
    [[nodiscard]] QString versionLine() const;
    [[nodiscard]] const FolderSize& recordingsSize() const { return m_recordingsSize; }

    // The recognition page came on screen: an idle meeting model starts preparing.
    Q_INVOKABLE void meetingModelShown();
    Q_INVOKABLE void meetingModelAction();
    Q_INVOKABLE void dictationModelAction();
    Q_INVOKABLE void voiceModelShown();
    Q_INVOKABLE void voiceModelAction();
    Q_INVOKABLE void everyProgramAction();
    // The data page came on screen: the folder sizes are measured again.
    Q_INVOKABLE void dataShown();
    Q_INVOKABLE void revealRecordings();
    Q_INVOKABLE void revealDataFolder();
    Q_INVOKABLE void revealSpeechModels();
    Q_INVOKABLE void watchAction(const QString& button);
    Q_INVOKABLE QString memorySourceLine(const QString& day, qint64 traces) const;
    Q_INVOKABLE QString publicLinkLine(const QString& url, qint64 views) const;
    // Leaves work without an account for the sign-in screen.
    Q_INVOKABLE void signIn();

Q_SIGNALS:
    void meetingModelChanged();
    void dictationModelChanged();
    void voiceModelChanged();
    void everyProgramChanged();
    void watchedFolderChanged();
    void profileChanged();
    void foldersChanged();
    void demoChanged();

private:
    FolderSize m_recordingsSize;
};

} // namespace sorvel::proto
