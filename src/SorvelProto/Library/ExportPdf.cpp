#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelProto/Library/Export.h"

#include <QBuffer>
#include <QFontDatabase>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

namespace sorvel::proto::Export {

namespace {

// A4 in points, and the text area inside 56-point insets.
constexpr double pageWidth = 595;
constexpr double pageHeight = 842;
constexpr double inset = 56;
constexpr double areaWidth = pageWidth - 2 * inset;
constexpr double areaHeight = pageHeight - 2 * inset;
constexpr double bodyLineSpacing = 4;

// The system's sans face, with the packaged Cyrillic face for what it lacks.
QFont pdfFont(double points, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setFamilies({font.family(), design::SorvelFontRegistry::cyrillicSansFamily()});
    font.setPointSizeF(points);
    font.setWeight(weight);
    font.setStyle(QFont::StyleNormal);
    return font;
}

// Sets lines one after another onto pages of the text area, starting a page when the next line
// would not fit. No page numbers, no running heads: what is drawn is only the text.
class Pages {
public:
    Pages(QPdfWriter& writer, QPainter& painter)
        : m_writer(writer)
        , m_painter(painter) {}

    void paragraph(const QString& text, const QFont& font, double spacing) {
        QTextLayout layout(text, font, &m_writer);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        QList<QTextLine> lines;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(areaWidth);
            line.setPosition(QPointF(0, 0));
            lines.append(line);
        }
        layout.endLayout();
        for (const QTextLine& line : lines) {
            const double height = line.height();
            // A line taller than a page still goes on one, so the loop always moves on.
            if (m_y > 0 && m_y + height > areaHeight) {
                m_writer.newPage();
                m_y = 0;
            }
            line.draw(&m_painter, QPointF(inset, inset + m_y));
            m_y += height + spacing;
        }
    }

private:
    QPdfWriter& m_writer;
    QPainter& m_painter;
    double m_y = 0;
};

// Qt writes the title and creator into the document information even when empty; those entries
// are blanked out in place, which keeps every byte offset of the cross-reference table valid.
void dropEmptyInfoEntries(QByteArray& bytes) {
    const qsizetype info = bytes.indexOf("/Producer");
    if (info < 0) return;
    for (const QByteArrayView entry : {QByteArrayView("/Title ()"), QByteArrayView("/Creator ()")}) {
        const qsizetype at = QByteArrayView(bytes).first(info).indexOf(entry);
        if (at >= 0) bytes.replace(at, entry.size(), QByteArray(entry.size(), ' '));
    }
}

} // namespace

std::optional<QByteArray> pdf(const QString& title, const QString& body) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        // One device unit per point.
        writer.setResolution(72);
        writer.setPageLayout(QPageLayout(QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point,
                                                   QStringLiteral("A4"), QPageSize::ExactMatch),
                                         QPageLayout::Portrait, QMarginsF(), QPageLayout::Point));
        writer.setTitle(QString());
        writer.setCreator(QString());
        QPainter painter;
        if (!painter.begin(&writer)) return std::nullopt;
        painter.setPen(Qt::black);

        // The title and two line feeds in the title's face (so one empty title-sized line), then
        // the body with extra spacing between its lines.
        const QFont titleFont = pdfFont(20, QFont::Medium);
        const QFont bodyFont = pdfFont(12, QFont::Normal);
        Pages pages(writer, painter);
        const auto paragraphs = [](const QString& text) {
            QStringList list = text.split(QLatin1Char('\n'));
            for (QString& line : list)
                if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
            return list;
        };
        for (const QString& line : paragraphs(title))
            pages.paragraph(line, titleFont, 0);
        pages.paragraph(QString(), titleFont, 0);
        if (!body.isEmpty())
            for (const QString& line : paragraphs(body))
                pages.paragraph(line, bodyFont, bodyLineSpacing);
        painter.end();
    }
    dropEmptyInfoEntries(bytes);
    return bytes;
}

} // namespace sorvel::proto::Export
