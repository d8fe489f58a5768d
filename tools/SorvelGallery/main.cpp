// Renders every design-system and shared control, every icon, every symbol and the launch intro
// at a few instants to PNG files, under any platform (offscreen included). Any QML warning makes
// it fail, so it doubles as a check that the components load cleanly.
//
//   SorvelGallery [output folder]
//
// The offscreen platform renders with Qt Quick's software renderer, which draws no shader
// effects (shadows). For pictures as a desktop shows them, run it on a GL display:
//   xvfb-run -a env QT_QPA_PLATFORM=xcb build/test/bin/SorvelGallery gallery

#include "SorvelDesignSystem/SorvelDesign.h"
#include "SorvelDesignSystem/SorvelFontRegistry.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QtQml/qqmlextensionplugin.h>
#include <cstdio>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)

namespace {

int warnings = 0;

// QML and script warnings count; the platform's own notes (no GL context, no runtime folder)
// are only passed on.
void countWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const QLatin1String category(context.category ? context.category : "");
    const bool fromQml =
        category.startsWith(QLatin1String("qml")) || category.startsWith(QLatin1String("js")) ||
        message.startsWith(QLatin1String("qrc:")) || message.startsWith(QLatin1String("file:"));
    if (type != QtDebugMsg && type != QtInfoMsg && fromQml) ++warnings;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

struct Shot {
    QString file;
    QString page;
    double time = -1;
    QString theme = QStringLiteral("warm");
};

QList<Shot> shots() {
    QList<Shot> list{{"design-controls", "design"},
                     {"design-controls-dark", "design", -1, "dark"},
                     {"design-controls-neutral", "design", -1, "neutral"},
                     {"design-surfaces", "surfaces"},
                     {"placeholder-panel", "placeholder"},
                     {"proto-controls", "proto"},
                     {"icons", "icons"},
                     {"symbols", "symbols"},
                     {"logo", "logo"}};
    for (double t : {0.0, 0.3, 0.6, 0.8, 0.93, 1.1, 2.1})
        list.append(Shot{QStringLiteral("intro-%1").arg(t, 0, 'f', 2), "intro", t});
    list.append(Shot{"intro-reduced", "introReduced"});
    return list;
}

void settle(QQuickView& view, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents alone never deletes what the unloaded page left behind.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        view.update();
    }
}

} // namespace

int main(int argc, char** argv) {
    qInstallMessageHandler(countWarnings);
    QApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    const QString output = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("gallery");
    if (!QDir().mkpath(output)) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(output));
        return 2;
    }
    for (const auto& failure : sorvel::design::SorvelFontRegistry::registerBundledFonts())
        qWarning("font: %s", qPrintable(failure.description()));

    QQuickView view;
    QObject::connect(view.engine(), &QQmlEngine::warnings,
                     [](const QList<QQmlError>& errors) { warnings += int(errors.size()); });
    view.setResizeMode(QQuickView::SizeViewToRootObject);
    view.setColor(Qt::white);
    view.setSource(QUrl(QStringLiteral("qrc:/gallery/Gallery.qml")));
    if (view.status() != QQuickView::Ready || !view.rootObject()) return 1;
    view.show();

    for (const Shot& shot : shots()) {
        sorvel::design::SorvelDesign::shared().setTheme(shot.theme);
        QObject* root = view.rootObject();
        // Unload the previous page first, so nothing of it (an open menu) lingers in the overlay.
        root->setProperty("page", QString());
        settle(view, 30);
        root->setProperty("time", shot.time);
        root->setProperty("page", shot.page);
        settle(view, 150);
        const QImage image = view.grabWindow();
        const QString path = output + u'/' + shot.file + QStringLiteral(".png");
        if (image.isNull() || !image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 2;
        }
        std::printf("%s\n", qPrintable(path));
    }
    sorvel::design::SorvelDesign::shared().setTheme(QStringLiteral("warm"));
    if (warnings > 0) {
        std::fprintf(stderr, "%d warning(s)\n", warnings);
        return 1;
    }
    return 0;
}
