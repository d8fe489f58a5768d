/*
 * Shows the desktop portal's file dialog and turns its answer into a local path. ask() registers
 * the filter types, checks the interface version, builds the call with its options and passes both
 * to Portal::request, which appends the options as the last argument. The stream operators give
 * filters their wire form and must be registered before a filter travels in a QVariant. Apart from
 * a pick or a cancel, an ask ends as the default Answer, which is unavailable.
 */
#include "FileChooser.h"

#include "Portal.h"

#include <QDBusMetaType>
#include <QFile>
#include <QUrl>

// Field order is the wire format (us): the reading operator must take kind and pattern in the same
// order.
QDBusArgument& operator<<(QDBusArgument& argument, const sorvel::platform::FileChooser::Rule& rule) {
    argument.beginStructure();
    argument << rule.kind << rule.pattern;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, sorvel::platform::FileChooser::Rule& rule) {
    argument.beginStructure();
    argument >> rule.kind >> rule.pattern;
    argument.endStructure();
    return argument;
}

// The rules stream as an array through the operator for Rule, which yields (sa(us)) for one
// filter.
QDBusArgument& operator<<(QDBusArgument& argument, const sorvel::platform::FileChooser::Filter& filter) {
    argument.beginStructure();
    argument << filter.name << filter.rules;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, sorvel::platform::FileChooser::Filter& filter) {
    argument.beginStructure();
    argument >> filter.name >> filter.rules;
    argument.endStructure();
    return argument;
}

namespace sorvel::platform::FileChooser {

namespace {

const QString chooserInterface = QStringLiteral("org.freedesktop.portal.FileChooser");
// The first version that chooses folders.
constexpr uint folderVersion = 3;

// A path as the portal takes it: bytes ending in NUL.
QByteArray pathBytes(const QString& path) {
    QByteArray bytes = QFile::encodeName(path);
    // The NUL counts as part of the array, so "/tmp" goes out as five bytes.
    bytes.append('\0');
    return bytes;
}

} // namespace

void registerTypes() {
    // The static initialiser runs once even with several threads calling, so repeated asks cost
    // nothing here.
    static const bool once = [] {
        qDBusRegisterMetaType<Rule>();
        qDBusRegisterMetaType<QList<Rule>>();
        qDBusRegisterMetaType<Filter>();
        qDBusRegisterMetaType<QList<Filter>>();
        return true;
    }();
    (void)once;
}

QCoro::Task<Answer> ask(QDBusConnection bus, Question question) {
    registerTypes();
    auto asking = Portal::version(bus, chooserInterface);
    const std::optional<uint> version = co_await asking;
    // With version 2 a folder question ends here without a dialog, while a file question goes on.
    if (!version || (question.folder && *version < folderVersion)) co_return Answer{};
    QDBusMessage call = QDBusMessage::createMethodCall(Portal::service, Portal::path, chooserInterface,
                                                       question.folder ? QStringLiteral("OpenFile")
                                                                       : QStringLiteral("SaveFile"));
    call << question.parentWindow << question.title;
    QVariantMap options{{QStringLiteral("modal"), true}};
    // Empty fields leave their option out altogether instead of sending an empty value.
    if (!question.acceptLabel.isEmpty()) options.insert(QStringLiteral("accept_label"), question.acceptLabel);
    if (question.folder) options.insert(QStringLiteral("directory"), true);
    if (!question.currentName.isEmpty()) options.insert(QStringLiteral("current_name"), question.currentName);
    if (!question.currentFolder.isEmpty())
        options.insert(QStringLiteral("current_folder"), pathBytes(question.currentFolder));
    if (!question.filters.isEmpty()) {
        options.insert(QStringLiteral("filters"), QVariant::fromValue(question.filters));
        // The preselected filter has to be one of those offered; constFirst() relies on the check
        // that the list is not empty.
        options.insert(QStringLiteral("current_filter"), QVariant::fromValue(question.filters.constFirst()));
    }
    auto requesting = Portal::request(bus, call, options);
    const Portal::Answer answer = co_await requesting;
    // Only code 1 is the user's own cancel; other non-zero codes count as unavailable.
    if (answer.code == 1) co_return Answer{Outcome::cancelled, {}};
    if (answer.code != 0) co_return Answer{};
    const QStringList uris = answer.results.value(QStringLiteral("uris")).toStringList();
    const QUrl chosen(uris.value(0));
    if (!chosen.isLocalFile() || chosen.toLocalFile().isEmpty()) co_return Answer{};
    co_return Answer{Outcome::chosen, chosen.toLocalFile()};
}

} // namespace sorvel::platform::FileChooser
