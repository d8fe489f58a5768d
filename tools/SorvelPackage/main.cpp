// SorvelPackage: makes a signed update package from an install tree (or a build tree, which has
// the same layout) and an Ed25519 private key in PEM form.

#include "PackageWriter.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <cstdio>
#include <stdexcept>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes SORVEL-<build>.sorvelpkg: the tree's bin/SorvelProto, libexec/sorvel/ and share/sorvel/\n"
        "under SORVEL/ with their MANIFEST, as payload.tar.xz, and payload.sig, the statement signed with the key."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("tree"), QStringLiteral("The install tree."));
    parser.addPositionalArgument(QStringLiteral("key"), QStringLiteral("Ed25519 private key (PEM)."));
    parser.addPositionalArgument(QStringLiteral("folder"), QStringLiteral("Where the package goes."));
    const QCommandLineOption build(QStringLiteral("build"), QStringLiteral("Package the tree as this build."),
                                   QStringLiteral("number"));
    const QCommandLineOption level(QStringLiteral("level"), QStringLiteral("xz compression level, 0 to 9 (6)."),
                                   QStringLiteral("level"), QStringLiteral("6"));
    parser.addOptions({build, level});
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    if (arguments.size() != 3) parser.showHelp(2);
    sorvel::package::PackOptions options;
    if (parser.isSet(build)) options.build = parser.value(build).toLongLong();
    options.compressionLevel = parser.value(level).toInt();
    try {
        // Written under a temporary name, then named after the build it holds.
        const QString temporary = arguments[2] + QStringLiteral("/.SORVEL-package");
        const qint64 made = sorvel::package::pack(arguments[0], arguments[1], temporary, options);
        const QString name = arguments[2] + QStringLiteral("/SORVEL-%1.sorvelpkg").arg(made);
        QFile::remove(name);
        if (!QFile::rename(temporary, name)) throw std::runtime_error("cannot name the package");
        std::printf("%s\n", qPrintable(name));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "SorvelPackage: %s\n", error.what());
        return 1;
    }
    return 0;
}
