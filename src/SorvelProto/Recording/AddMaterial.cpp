/*
 * Sorts the text of the home page's input line and passes it to the ImportHooks function for its
 * kind. submitLink calls classify, then the matching hook, and its return value is what the line
 * shows next, so an empty hook must give the text back. Drops and the action rows skip
 * classification and go straight to their hooks. All hooks sit in one process-wide object and are
 * looked up at each call, so they can be filled after AddMaterial exists.
 */
#include "Recording/AddMaterial.h"

#include "Journal/Trace.h"
#include "Services/TransientNotice.h"

#include <QDir>
#include <QFileInfo>
#include <QJSEngine>
#include <QRegularExpression>

namespace sorvel::proto {

namespace {

// With home "/h", "~/a" becomes "/h/a", since mid(1) keeps the slash. A form such as "~name/a" is
// returned unchanged.
QString expandTilde(const QString& path, const QString& home) {
    if (path == QLatin1String("~")) return home;
    if (path.startsWith(QLatin1String("~/"))) return home + path.mid(1);
    return path;
}

// The scheme exactly as typed, or empty when the text has none.
QString typedScheme(const QString& text) {
    // QUrl lowercases the scheme it parses, so the typed letter case has to be read from the text
    // itself.
    static const QRegularExpression scheme(QStringLiteral("^([A-Za-z][A-Za-z0-9+.-]*):"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = scheme.match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

void noticeVia(const AddMaterial& material, const QString& text) {
    if (material.notice)
        material.notice(text);
    else
        TransientNotice::show(text);
}

} // namespace

ImportHooks& ImportHooks::shared() {
    static ImportHooks hooks;
    return hooks;
}

AddMaterial::AddMaterial(QObject* parent)
    : QObject(parent) {}

AddMaterial& AddMaterial::shared() {
    static AddMaterial* material = new AddMaterial(nullptr);
    return *material;
}

// The shared object outlives any engine; CppOwnership keeps QML from deleting it.
AddMaterial* AddMaterial::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

AddMaterial::Input AddMaterial::classify(const QString& text, const QString& home,
                                         const std::function<bool(const QUrl&)>& isVideo) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return {};
    const QString expanded = expandTilde(trimmed, home);
    // Tested before any link parsing, so text that names an existing file is a path even if it
    // could also be read as an address.
    if (QFileInfo::exists(expanded)) return {Input::Kind::path, expanded};
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid()) return {Input::Kind::note, trimmed};
    const QString scheme = typedScheme(trimmed);
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        // Without a recogniser every http or https link ends as otherLink, which submitLink
        // refuses with a notice.
        if (isVideo && isVideo(url)) return {Input::Kind::videoLink, trimmed};
        return {Input::Kind::otherLink, trimmed};
    }
    return {Input::Kind::note, trimmed};
}

// Refused text goes back exactly as it was typed, with its outer spaces, while the hooks receive
// the trimmed or expanded value.
QString AddMaterial::submitLink(const QString& text) {
    const ImportHooks& hooks = ImportHooks::shared();
    const Input input = classify(text, QDir::homePath(), hooks.isVideoLink);
    switch (input.kind) {
    case Input::Kind::nothing:
        return text;
    case Input::Kind::path:
        if (!hooks.add) return text;
        hooks.add({input.value});
        return {};
    case Input::Kind::videoLink:
        if (!hooks.addLink) return text;
        hooks.addLink(QUrl(input.value));
        noticeVia(*this, QStringLiteral("Качаю звук по ссылке - видно в ленте"));
        return {};
    case Input::Kind::otherLink:
        noticeVia(*this, QStringLiteral("Пока умею только видео по ссылке - YouTube, Rutube, VK, Vimeo"));
        return text;
    case Input::Kind::note:
        if (!hooks.savePasted) return text;
        hooks.savePasted(input.value);
        return {};
    }
    return text;
}

void AddMaterial::drop(const QVariantList& urls) {
    QStringList files;
    for (const QVariant& value : urls) {
        const QUrl url = value.toUrl();
        // Local addresses become plain file paths and others stay full address text, so the add
        // hook can receive both in one list.
        files.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
    }
    if (files.isEmpty()) return;
    if (const auto& add = ImportHooks::shared().add) add(files);
}

void AddMaterial::openFiles() {
    if (const auto& open = ImportHooks::shared().openPanel) open();
}

void AddMaterial::openVideos() {
    if (const auto& open = ImportHooks::shared().openVideoPanel) open();
}

void AddMaterial::watchFolder() {
    if (const auto& choose = ImportHooks::shared().chooseWatchedFolder) choose();
}

void AddMaterial::recordCall() {
    if (const auto& start = ImportHooks::shared().startCallRecording) start();
}

// An empty hook reads as not installed, which keeps the call row hidden.
bool AddMaterial::callAppInstalled() const {
    const auto& installed = ImportHooks::shared().callAppInstalled;
    return installed && installed();
}

} // namespace sorvel::proto
