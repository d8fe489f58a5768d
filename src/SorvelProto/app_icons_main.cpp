// Draws the application icon for the desktop: hicolor PNGs at every size and a scalable SVG, in the
// colours of the theme a fresh install starts with.
#include "SorvelProto/Design/Palette.h"
#include "SorvelProto/Design/PaletteStore.h"
#include "SorvelProto/Services/AppIcon.h"

#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

int main(int argc, char** argv) {
    // Has to precede the QGuiApplication constructor, which picks the platform plugin; offscreen
    // lets the tool run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = QGuiApplication::arguments();
    // The count includes the program name. Wrong usage exits with 2, a failed write with 1.
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: SorvelAppIcons <icons folder> <name>\n");
        return 2;
    }
    const QString root = args.at(1);
    const QString name = args.at(2);
    const auto theme = sorvel::proto::Palette::initialTheme();
    const bool light = sorvel::proto::PaletteStore::laneIsLight(theme);
    for (const int side : {16, 24, 32, 48, 64, 128, 256, 512}) {
        // Both %2 marks take the side, so 48 gives <root>/48x48/apps.
        const QString folder = QStringLiteral("%1/%2x%2/apps").arg(root).arg(side);
        if (!QDir().mkpath(folder)) return 1;
        const QImage image = sorvel::proto::AppIcon::render(theme.bg, side, light);
        if (!image.save(QStringLiteral("%1/%2.png").arg(folder, name), "PNG")) return 1;
    }
    const QString folder = root + QStringLiteral("/scalable/apps");
    if (!QDir().mkpath(folder)) return 1;
    QSvgGenerator svg;
    svg.setFileName(QStringLiteral("%1/%2.svg").arg(folder, name));
    // Size and view box match the 512 passed to paint, so one painted unit is one SVG unit.
    svg.setSize(QSize(512, 512));
    svg.setViewBox(QRect(0, 0, 512, 512));
    svg.setTitle(QStringLiteral("SORVEL"));
    QPainter painter(&svg);
    if (!painter.isActive()) return 1;
    sorvel::proto::AppIcon::paint(painter, theme.bg, 512, light);
    // Ending the painter writes the SVG out, so its result decides the exit code.
    return painter.end() ? 0 : 1;
}
