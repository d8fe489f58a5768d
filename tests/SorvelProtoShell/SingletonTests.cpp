// The QML singletons are the application's shared objects: QML reading one gets the object its
// shared() gives, in every engine. A singleton Qt 6.4 could build itself (it prefers a public
// default constructor to create()) would be a second instance beside the one C++ changes.

#include "Captions/Panel/CaptionsText.h"
#include "Design/ProtoStyle.h"
#include "Detail/TranscriptEdit.h"
#include "Launch/AppLock.h"
#include "Launch/LaunchIntro.h"
#include "Launch/StartupPermissions.h"
#include "Launch/Tour.h"
#include "Notes/NotesState.h"
#include "Processing/ProcessingState.h"
#include "Processing/Reprocessing.h"
#include "Recording/RecordingState.h"
#include "ShellFixture.h"
#include "SorvelDesignSystem/SorvelDesign.h"
#include "support/BuildTree.h"
#include "support/EventLoop.h"

#include <QDirIterator>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QRegularExpression>
#include <QtQml/qqmlextensionplugin.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

Q_IMPORT_QML_PLUGIN(Sorvel_Proto_CaptionsPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_PeoplePlugin)

using namespace sorvel;
using namespace sorvel::proto;

namespace {

// "Module/Name" of every C++ singleton the build's QML modules export.
QStringList exportedSingletons() {
    QStringList found;
    const QRegularExpression component(QStringLiteral(R"(Component\s*\{([^{}]*))"));
    const QRegularExpression exported(QStringLiteral(R"re(exports:\s*\["([^" ]+) )re"));
    QDirIterator files(test::buildDirectory() + QStringLiteral("/qml/Sorvel"), {QStringLiteral("*.qmltypes")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (auto match = component.globalMatch(text); match.hasNext();) {
            const QString head = match.next().captured(1);
            const auto name = exported.match(head);
            if (head.contains(QStringLiteral("isSingleton: true")) && name.hasMatch()) found.append(name.captured(1));
        }
    }
    found.sort();
    return found;
}

// What QML reads under that name, in that engine.
QObject* read(QQmlEngine& engine, const QString& singleton) {
    const QString module = singleton.section(QLatin1Char('/'), 0, 0);
    const QString name = singleton.section(QLatin1Char('/'), 1);
    QQmlComponent component(&engine);
    component.setData(QStringLiteral("import QtQml\nimport %1\nQtObject { property QtObject value: %2 }\n")
                          .arg(module, name)
                          .toUtf8(),
                      QUrl(QStringLiteral("memory:/Read.qml")));
    // A module's first import may finish on the event loop.
    test::waitUntil([&] { return component.status() != QQmlComponent::Loading; });
    std::unique_ptr<QObject> reader(component.create());
    EXPECT_NE(reader, nullptr) << singleton.toStdString() << ": " << component.errorString().toStdString();
    return reader ? reader->property("value").value<QObject*>() : nullptr;
}

// Rule tables with no state of their own: one per engine is as good as one.
const QStringList stateless{
    "Sorvel.DesignSystem/SorvelRecordingStripRules",
    "Sorvel.Proto.Design/ProtoDates",
    "Sorvel.Proto/DatePicker",
    "Sorvel.Proto/FindBarRules",
    "Sorvel.Proto/NavIconRules",
    "Sorvel.Proto/SummaryPoints",
    "Sorvel.Proto/TabChipLog",
};

class SingletonTest : public test::ShellTest {};

TEST_F(SingletonTest, QmlReadsTheSharedObjectOfEverySingleton) {
    const std::pair<const char*, std::function<QObject*()>> shared[] = {
        {"Sorvel.Proto.Captions/CaptionsText", [] { return &CaptionsText::shared(); }},
        {"Sorvel.Proto.Design/Proto", [] { return &ProtoStyle::shared(); }},
        {"Sorvel.DesignSystem/SorvelDesign", [] { return &design::SorvelDesign::shared(); }},
        {"Sorvel.Proto/Reprocessing", [] { return &Reprocessing::shared(); }},
        {"Sorvel.Proto/NotesState", [] { return &NotesState::shared(); }},
        {"Sorvel.Proto/AppLock", [] { return &AppLock::shared(); }},
        {"Sorvel.Proto/StartupPermissions", [] { return &StartupPermissions::shared(); }},
        {"Sorvel.Proto/Tour", [] { return &Tour::shared(); }},
        {"Sorvel.Proto/LaunchIntro", [] { return &LaunchIntro::shared(); }},
        {"Sorvel.Proto/RecordingState", [] { return &RecordingState::shared(); }},
        {"Sorvel.Proto/ProcessingState", [] { return &ProcessingState::shared(); }},
        {"Sorvel.Proto/TranscriptEdit", [] { return &TranscriptEdit::shared(); }},
    };
    QQmlEngine first;
    for (const auto& [name, object] : shared) {
        SCOPED_TRACE(name);
        EXPECT_EQ(read(first, QString::fromLatin1(name)), object());
    }

    // Every other singleton: the same object in a second engine, unless it holds no state.
    const QStringList singletons = exportedSingletons();
    ASSERT_GT(singletons.size(), 30) << "the build's type files were found";
    QQmlEngine second;
    for (const QString& singleton : singletons) {
        SCOPED_TRACE(singleton.toStdString());
        QObject* one = read(first, singleton);
        QObject* other = read(second, singleton);
        ASSERT_NE(one, nullptr);
        if (stateless.contains(singleton))
            EXPECT_NE(one, other) << "shared now: take it off the stateless list";
        else
            EXPECT_EQ(one, other) << "QML built an instance of its own";
    }
    for (const QString& name : stateless) EXPECT_TRUE(singletons.contains(name)) << name.toStdString();
}

} // namespace
