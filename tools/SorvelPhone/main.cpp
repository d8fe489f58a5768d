// SorvelPhone: speaks to a running Sorvel as the phone application does.
//   SorvelPhone upload <host> <port> <code> <file> [title] [uuid]
//   SorvelPhone link   <host> <port> <code> <url>
//   SorvelPhone pull   <host> <port> <code> [since]
//   SorvelPhone sync   <host> <port> <code> <snapshot.json>
//   SorvelPhone browse (the computers publishing the link here)

#include "Browse.h"
#include "PhoneClient.h"
#include "SorvelProto/Link/LinkJson.h"
#include "SorvelProto/Link/LinkProtocol.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace L = sorvel::proto::SorvelLink;
using sorvel::phone::PhoneConnection;

namespace {

int usage() {
    std::fputs("usage: SorvelPhone upload|link|pull|sync <host> <port> <code> ... | browse\n  SorvelPhone "
               "upload|link|pull|sync <host> <port> <code> ...\n",
               stderr);
    return 2;
}

L::Envelope envelope(L::Kind kind) {
    return {L::version, {}, 0, QDateTime::currentDateTimeUtc(), {}, QStringLiteral("SorvelPhone"),
            kind,       {}, {}};
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("browse")) return sorvel::phone::browse();
    if (args.size() < 4) return usage();
    const QString command = args[0];
    try {
        PhoneConnection connection(args[1], quint16(args[2].toUInt()), {args[3], {}, {}});
        if (command == QLatin1String("upload") && args.size() >= 5) {
            QFile file(args[4]);
            if (!file.open(QIODevice::ReadOnly)) throw sorvel::phone::PhoneError("cannot read the file");
            L::Envelope request = envelope(L::Kind::audio);
            request.name = QFileInfo(file).fileName();
            request.bytes = file.size();
            request.title = args.value(5, QFileInfo(file).completeBaseName());
            if (args.size() >= 7) request.uuid = args[6];
            connection.sendFrame(L::write(request));
            while (!file.atEnd())
                connection.send(file.read(65536));
        } else if (command == QLatin1String("link") && args.size() >= 5) {
            L::Envelope request = envelope(L::Kind::link);
            request.title = args[4];
            connection.sendFrame(L::write(request));
        } else if (command == QLatin1String("pull")) {
            L::Envelope request = envelope(L::Kind::pull);
            if (args.size() >= 5) request.since = L::parseDate(args[4].toStdString());
            connection.sendFrame(L::write(request));
        } else if (command == QLatin1String("sync") && args.size() >= 5) {
            QFile file(args[4]);
            if (!file.open(QIODevice::ReadOnly)) throw sorvel::phone::PhoneError("cannot read the snapshot");
            connection.sendFrame(L::write(envelope(L::Kind::sync)));
            connection.sendFrame(file.readAll());
        } else {
            return usage();
        }
        const QByteArray answer = connection.receiveFrame();
        std::fwrite(answer.constData(), 1, std::size_t(answer.size()), stdout);
        std::fputc('\n', stdout);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "SorvelPhone: %s\n", error.what());
        return 1;
    }
}
