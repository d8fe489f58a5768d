// Saving a record's transcript from the record menu as a user meets it, in the real window
// (offscreen): through Qt's own save dialog where the desktop offers no chooser, in Russian, in
// the documents folder, narrowed to the format, a typed path kept; and through the desktop
// portal's file chooser, a double of it on a private bus speaking the portal's interface. The
// window's QML modules are imported by the record screen's window tests of this executable.

#include "Account/AuthState.h"
#include "DetailFixture.h"
#include "Diagnostics/ConsentState.h"
#include "Library/Export.h"
#include "Library/Library.h"
#include "Library/LibraryHooks.h"
#include "Platform/Portal/FileChooser.h"
#include "Records/ExportPanelHost.h"
#include "RootState/AppState.h"
#include "Shell/ProtoApp.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/DBusBusFixture.h"
#include "support/EventLoop.h"
#include "support/PulseAudioFixture.h"
#include "support/SceneItems.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

// The desktop portal's file chooser on the private bus: it keeps what SaveFile was asked and
// answers the request as the test says.
class FileChooserDouble : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
    Q_PROPERTY(uint version READ version)
public:
    // The connection must be the one the object is registered on, since the answer signal has to
    // come from the same bus peer that took the call.
    explicit FileChooserDouble(QDBusConnection bus)
        : m_bus(std::move(bus)) {}
    [[nodiscard]] uint version() const { return 4; }

    // The counter goes up with each call, while the title and options hold the latest call only.
    int asked = 0;
    QString title;
    QVariantMap options;
    // Set both values before the menu is used. In the portal's interface 0 means the user chose
    // and 1 that they cancelled; the path is sent with 0 alone.
    uint response = 0;
    QString chosen;

public Q_SLOTS:
    // The slot's name is the D-Bus method name, capital included. QtDBus fills in the trailing
    // message itself, and it is not part of the method's signature; the sender is read from it.
    QDBusObjectPath SaveFile(const QString&, const QString& heading, const QVariantMap& given,
                             const QDBusMessage& message) {
        ++asked;
        title = heading;
        options = given;
        // The request path is built as the portal does it, so a caller can listen on it before the
        // reply comes. A sender :1.42 with the token abc gives 1_42/abc: the colon is dropped and
        // the dot becomes an underscore.
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender +
                                QLatin1Char('/') + given.value(QStringLiteral("handle_token")).toString();
        // After the reply, as the portal answers once the user has chosen.
        QTimer::singleShot(0, this, [this, request] {
            // Sent from the request's own path, because the caller listens there and not at the
            // chooser's object. It carries the response number and a map, which stays empty on a
            // cancel.
            QDBusMessage answer = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            QVariantMap results;
            if (response == 0) results.insert(QStringLiteral("uris"), QStringList{QUrl::fromLocalFile(chosen).toString()});
            answer << response << results;
            m_bus.send(answer);
        });
        return QDBusObjectPath(request);
    }

private:
    QDBusConnection m_bus;
};

namespace {

// The tests share one record and one window here and differ in the bus the panel host is given:
// none, for Qt's own dialog, or a private one with the chooser double.
class ExportWindowTest : public test::HomeTest {
protected:
    ExportWindowTest() {
        // The shared library outlives each test: it starts from this test's home.
        proto::Library::shared().reopen();
        UserDefaults::standard()->setValue(QLatin1String(ConsentState::key), ConsentState::version);
        // The offscreen platform gives the focus to every window shown: the widget's panel stays off.
        UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.widget.form"), QString());
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        // The catalogue is installed before the window exists, so the dialog's own strings are
        // looked up in Russian when it is built.
        ProtoApp::installQtTranslations();
        ProtoApp::fillHooks();
        // Set after fillHooks, so that the application's hooks do not take the place of this one.
        // The notice hook below follows the same order.
        LibraryHooks::shared().recordMarks = [](int) { return QList<int>{4}; };
        // The desktop's documents folder under a name of its own, as the user's folders file says.
        QDir().mkpath(documents + QStringLiteral("/Отчёты"));
        // The folder has a Russian name, so finding it proves that the user's folders file was
        // read and no customary English name assumed. The file must be in place before a save
        // dialog asks for the folder.
        QDir().mkpath(home.configHome());
        QFile dirs(home.configHome() + QStringLiteral("/user-dirs.dirs"));
        if (dirs.open(QIODevice::WriteOnly)) dirs.write("XDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n");
        dirs.close();
        Library& library = Library::shared();
        library.hideIntroduction();
        id = test::planningMeeting(library, QStringLiteral("S-export"),
                                   home.path() + QStringLiteral("/Recordings/S-export/mixed.wav"));
        notices = {};
        // Notices are gathered here in order, and the tests use the list's size to tell that a
        // save has ended, well or badly.
        LibraryHooks::shared().showNotice = [this](const QString& text) { notices.append(text); };

        AuthState::shared().setPhase(AppPhase::working());
        window = test::openRecordWindow(engine, id);
        if (!window) return;
        // Looked up by object name in the loaded window, and null if it is not there. The tests
        // that use the host assert it before the first choice from the menu.
        host = window->findChild<ExportPanelHost*>(QStringLiteral("exportPanelHost"));
        // No portal on this bus: the window's own dialog.
        if (host) host->setBus(QDBusConnection(QStringLiteral("none")));
        settle();
    }

    static void settle() { test::spin(std::chrono::milliseconds(600)); }
    QQuickItem* item(const QString& name) const { return test::findSceneItem(window->contentItem(), name); }
    bool shown(const QString& name) const { return test::sceneItemShown(window->contentItem(), name); }
    // Takes the item's centre as it stands now, so the item must have stopped moving. A null
    // target fails here, which lets callers pass on a search result unchecked.
    void clickAt(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier,
                          target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
        settle();
    }
    void click(const QString& name) {
        const std::optional<QPoint> at = test::restingSceneItemCentre(window->contentItem(), name);
        ASSERT_TRUE(at) << name.toStdString();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, *at);
        settle();
    }
    void choose(const QString& action) {
        click(QStringLiteral("detail.menu"));
        click(QStringLiteral("detail.menu.") + action);
    }
    // A dialog in QML is not a visual item, so it is searched among the window's objects and not
    // in the scene.
    [[nodiscard]] QObject* dialog() const { return window->findChild<QObject*>(QStringLiteral("saveDialog")); }
    [[nodiscard]] bool dialogOpen() const { return dialog() && dialog()->property("visible").toBool(); }
    // Every shown text of the dialog's own items, the labels and buttons a user reads.
    void collectTexts(QQuickItem* from, QStringList& into) const {
        // A hidden item ends the walk for its whole branch, so texts the user cannot see stay out.
        // An item with both a text and a displayText may be entered twice.
        if (!from || !from->isVisible()) return;
        const QVariant text = from->property("text");
        if (text.isValid() && !text.toString().isEmpty()) into.append(text.toString());
        const QVariant shownText = from->property("displayText");
        if (shownText.isValid() && !shownText.toString().isEmpty()) into.append(shownText.toString());
        for (QQuickItem* child : from->childItems()) collectTexts(child, into);
    }
    [[nodiscard]] QQuickItem* dialogItem() const {
        // Climbs from the name field to the nearest ancestor that also holds the file list. While
        // the dialog has no name field the result is null, and the helpers built on it accept
        // that.
        QQuickItem* field = item(QStringLiteral("fileNameTextField"));
        QQuickItem* at = field;
        // The dialog's own popup item: the one holding the file list too.
        while (at && !test::findSceneItem(at, QStringLiteral("fileDialogListView"))) at = at->parentItem();
        return at;
    }
    // Searches depth first and returns the first match. The class is tested by name, since Qt
    // keeps its header private, and the test keeps a plain label with the same wording from being
    // taken for the button.
    [[nodiscard]] QQuickItem* buttonReading(QQuickItem* from, const QString& text) const {
        if (!from) return nullptr;
        if (from->inherits("QQuickAbstractButton") && from->property("text").toString() == text) return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* found = buttonReading(child, text)) return found;
        return nullptr;
    }
    // A name typed into the dialog's name field over what it proposed.
    void typeName(const QString& typed) {
        QQuickItem* field = item(QStringLiteral("fileNameTextField"));
        ASSERT_NE(field, nullptr);
        clickAt(field);
        // Selecting everything makes the first typed character replace the proposed name. There is
        // no settling at the end, so a caller that reads the field lets the event loop run first.
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (const QChar c : typed)
            QTest::sendKeyEvent(QTest::Click, window, c == u'/' ? Qt::Key_Slash : Qt::Key_A, QString(c),
                                Qt::NoModifier);
    }
    void save() { clickAt(buttonReading(dialogItem(), QStringLiteral("Сохранить"))); }
    // Built by the exporter itself from the library's current turns. The tests therefore check
    // that the right document reaches the right file whole, not how subtitles are laid out. The
    // record must exist, as the optional is read unchecked.
    [[nodiscard]] QByteArray expectedSrt() const {
        const Item record = *Library::shared().item(id);
        return Export::document(Export::Format::srt, record.title, Library::shared().turns(id), Export::marks(id), id)
            .toUtf8();
    }
    // A file that cannot be opened gives a marker text, so a missing file does not look like an
    // empty one in a failed comparison.
    [[nodiscard]] static QByteArray contentsOf(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<нет файла>");
    }

    test::PulseAudioFixture pulse;
    // Initialised from the base class's home, which is ready before any member, so the
    // constructor's body can already use it.
    QString documents = home.path() + QStringLiteral("/Документы");
    QStringList notices;
    int id = 0;
    QQmlApplicationEngine engine;
    QQuickWindow* window = nullptr;
    ExportPanelHost* host = nullptr;
};

} // namespace

TEST_F(ExportWindowTest, QtsOwnSaveDialogSavesInRussianInTheDocumentsFolderWhereverTheNameSays) {
    ASSERT_NE(window, nullptr);
    ASSERT_NE(host, nullptr);
    choose(QStringLiteral("srt"));
    // The name field is waited for as well as the dialog, because its items may appear after it
    // reports itself visible.
    ASSERT_TRUE(test::waitUntil([this] { return dialogOpen() && item(QStringLiteral("fileNameTextField")); }));
    settle();
    EXPECT_EQ(QUrl(dialog()->property("currentFolder").toUrl()).toLocalFile(), documents);
    EXPECT_EQ(item(QStringLiteral("fileNameTextField"))->property("text").toString(), QStringLiteral("Планёрка.srt"));
    QStringList texts;
    collectTexts(dialogItem(), texts);
    EXPECT_TRUE(texts.contains(QStringLiteral("Сохранить"))) << texts.join(" | ").toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("Субтитры SRT (*.srt)"))) << "the filter is the format's";
    const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    // Without this check a missing catalogue would go unnoticed: the translation would fall back
    // to "Cancel", and the search below would compare English with English.
    EXPECT_NE(cancel, QStringLiteral("Cancel")) << "Qt's Russian catalogue is loaded";
    for (const QString& russian : {cancel, QStringLiteral("Имя файла"), QStringLiteral("Фильтр")})
        EXPECT_TRUE(texts.contains(russian)) << russian.toStdString() << ": " << texts.join(" | ").toStdString();
    for (const char* english : {"File name", "Filter", "Cancel", "All Files (*)"})
        EXPECT_FALSE(texts.contains(QLatin1String(english))) << english << ": " << texts.join(" | ").toStdString();

    // A path of the user's own under the folder: its slashes hold.
    typeName(QStringLiteral("Отчёты/Планёрка 2.srt"));
    // The field taken (Tab to the next control) still shows the path as typed.
    QTest::keyClick(window, Qt::Key_Tab);
    settle();
    EXPECT_EQ(item(QStringLiteral("fileNameTextField"))->property("text").toString(),
              QStringLiteral("Отчёты/Планёрка 2.srt"));
    save();
    // The typed path is taken relative to the documents folder, and the notice further down names
    // the file without its folders.
    const QString typed = documents + QStringLiteral("/Отчёты/Планёрка 2.srt");
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(typed); })) << notices.join(" | ").toStdString();
    EXPECT_FALSE(dialogOpen());
    EXPECT_EQ(contentsOf(typed), expectedSrt());
    EXPECT_EQ(notices.value(0), QStringLiteral("Сохранено: Планёрка 2.srt"));

    // The proposed name as it stands; then a folder that is not there, named in the notice.
    choose(QStringLiteral("srt"));
    ASSERT_TRUE(test::waitUntil([this] { return dialogOpen(); }));
    settle();
    save();
    // The count of notices marks the end of the second save. The file is compared after that, so
    // it is not read half written.
    ASSERT_TRUE(test::waitUntil([&] { return notices.size() == 2; }));
    EXPECT_EQ(contentsOf(documents + QStringLiteral("/Планёрка.srt")), expectedSrt());
    choose(QStringLiteral("srt"));
    ASSERT_TRUE(test::waitUntil([this] { return dialogOpen(); }));
    settle();
    // Return in the name field saves as the button does.
    typeName(home.path() + QStringLiteral("/нет/x.srt"));
    QTest::keyClick(window, Qt::Key_Return);
    ASSERT_TRUE(test::waitUntil([&] { return notices.size() == 3; }));
    // The third notice carries the system's reason and then the folder that is missing. Using
    // value() gives an empty string if there is no such notice, where at() would stop the program.
    EXPECT_EQ(notices.value(2), QStringLiteral("Не сохранилось: Нет такого файла или папки. Папка: ") + home.path() +
                                    QStringLiteral("/нет"));
}

// Fault mended: Qt's own dialog wrote its rows' sizes and dates in English («169 bytes»,
// «4.00 KiB», «28 Dec 2026 03:44:29»). They read as the open panel's: «169 Б», «28.12.2026 03:44»,
// and a folder shows no size.
TEST_F(ExportWindowTest, QtsOwnSaveDialogWritesSizesAndDatesAsTheOpenPanelDoes) {
    ASSERT_NE(window, nullptr);
    {
        // Written before the dialog opens, and closed by the end of the block, so the listing sees
        // all 169 bytes.
        QFile old(documents + QStringLiteral("/Старое.srt"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(169, 'x'));
    }
    choose(QStringLiteral("srt"));
    ASSERT_TRUE(test::waitUntil([this] { return dialogOpen() && item(QStringLiteral("fileNameTextField")); }));
    // A row's shown texts by its file's name.
    const auto rows = [this] {
        QMap<QString, QStringList> byName;
        QQuickItem* list = test::findSceneItem(dialogItem(), QStringLiteral("fileDialogListView"));
        QQuickItem* content = list ? list->property("contentItem").value<QQuickItem*>() : nullptr;
        // The list's content holds more than rows, so children are picked by the start of their
        // object name. The map is rebuilt at each call, as rows come and go while the list fills.
        for (QQuickItem* row : content ? content->childItems() : QList<QQuickItem*>()) {
            if (!row->objectName().startsWith(QLatin1String("fileDialogDelegate"))) continue;
            QStringList texts;
            collectTexts(row, texts);
            byName.insert(row->property("fileName").toString(), texts);
        }
        return byName;
    };
    // Anchored at both ends, so «28.12.2026 03:44» passes and the same time with seconds does not.
    const QRegularExpression date(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$"));
    const auto dated = [&](const QStringList& texts) {
        return std::any_of(texts.cbegin(), texts.cend(), [&](const QString& t) { return date.match(t).hasMatch(); });
    };
    // Both rows must show a date before the snapshot is taken, since the list fills in after the
    // dialog has opened.
    ASSERT_TRUE(test::waitUntil([&] {
        const auto shown = rows();
        return dated(shown.value(QStringLiteral("Старое.srt"))) && dated(shown.value(QStringLiteral("Отчёты")));
    })) << QStringList(rows().value(QStringLiteral("Старое.srt"))).join(" | ").toStdString();
    const auto shown = rows();
    EXPECT_TRUE(shown.value(QStringLiteral("Старое.srt")).contains(QStringLiteral("169 Б")))
        << shown.value(QStringLiteral("Старое.srt")).join(" | ").toStdString();
    EXPECT_EQ(shown.value(QStringLiteral("Отчёты")).size(), 2)
        << "a folder: its name and date only: " << shown.value(QStringLiteral("Отчёты")).join(" | ").toStdString();
    // Looks through every row for leftovers of the English form. The last alternative catches
    // times with seconds: in 03:44:29 it matches from the 3 on.
    for (const QStringList& texts : shown)
        for (const QString& text : texts)
            EXPECT_FALSE(QRegularExpression(QStringLiteral("bytes|KiB|MiB|Dec|\\d:\\d\\d:\\d\\d")).match(text).hasMatch())
                << text.toStdString();
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
}

TEST_F(ExportWindowTest, ThePortalsChooserSavesWhereItSaysAndItsCancelSavesNothing) {
    ASSERT_NE(window, nullptr);
    ASSERT_NE(host, nullptr);
    test::DBusBusFixture buses;
    // The double has a connection of its own, apart from the host's, so the calls and the answer
    // really cross the bus.
    QDBusConnection service = buses.connect(buses.sessionAddress(), QStringLiteral("portal"));
    FileChooserDouble chooser(service);
    // The object goes up before the service name is taken, so a caller that finds the name also
    // finds the object. The exported properties include the version.
    ASSERT_TRUE(service.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &chooser,
                                       QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties));
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    host->setBus(buses.session());
    // The filter types must be known to QtDBus before the cast further down can unpack them.
    platform::FileChooser::registerTypes();

    chooser.chosen = home.path() + QStringLiteral("/выбрано.srt");
    choose(QStringLiteral("srt"));
    ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(chooser.chosen); })) << notices.join(" | ").toStdString();
    EXPECT_EQ(contentsOf(chooser.chosen), expectedSrt());
    EXPECT_EQ(notices.value(0), QStringLiteral("Сохранено: выбрано.srt"));
    EXPECT_FALSE(dialogOpen()) << "the portal's chooser, not the window's dialog";
    EXPECT_EQ(chooser.options.value(QStringLiteral("current_name")).toString(), QStringLiteral("Планёрка.srt"));
    EXPECT_EQ(chooser.options.value(QStringLiteral("accept_label")).toString(), QStringLiteral("Сохранить"));
    // The portal takes the folder as bytes ending in a zero, so the expected value has the zero
    // appended before it is turned into UTF-8.
    EXPECT_EQ(chooser.options.value(QStringLiteral("current_folder")).toByteArray(), (documents + QChar(0)).toUtf8());
    const auto filters =
        qdbus_cast<QList<platform::FileChooser::Filter>>(chooser.options.value(QStringLiteral("filters")));
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0].name, QStringLiteral("Субтитры SRT"));
    ASSERT_EQ(filters[0].rules.size(), 1);
    // Kind 0 is a file name pattern in the portal's interface; 1 would be a MIME type.
    EXPECT_EQ(filters[0].rules[0].kind, 0u);
    EXPECT_EQ(filters[0].rules[0].pattern, QStringLiteral("*.srt"));
    EXPECT_EQ(filters[1].name, QStringLiteral("Все файлы"));

    chooser.response = 1;
    chooser.chosen.clear();
    choose(QStringLiteral("md"));
    // A cancel leaves neither a file nor a notice to wait for, so the call itself is awaited. The
    // settling after it gives the answer time to arrive before the checks that nothing happened.
    ASSERT_TRUE(test::waitUntil([&] { return chooser.asked == 2; }));
    settle();
    EXPECT_EQ(chooser.options.value(QStringLiteral("current_name")).toString(), QStringLiteral("Планёрка.md"));
    EXPECT_EQ(notices.size(), 1) << "cancelled: nothing said";
    EXPECT_FALSE(dialogOpen());
    EXPECT_FALSE(QFile::exists(documents + QStringLiteral("/Планёрка.md")));

    // A portal without a file chooser: the window's own dialog.
    service.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
    choose(QStringLiteral("rtf"));
    ASSERT_TRUE(test::waitUntil([this] { return dialogOpen(); }));
    EXPECT_EQ(chooser.asked, 2);
}

#include "ExportWindowTests.moc"
