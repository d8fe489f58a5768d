#include "StoreSalvage.h"

#include "JsonScanner.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <string>
#include <unistd.h>

namespace sorvel::StoreSalvage {

Entries arrayEntries(std::string_view text, std::size_t from, std::string_view entryStart,
                     std::size_t offset) {
    Entries kept;
    if (from >= text.size() || text[from] != '[') return kept;
    json::Scanner scan(text);
    scan.moveTo(from + 1);
    // The next mark after where the scan stands, found once per mark so the work stays linear.
    std::size_t mark = 0;
    const auto nextEntry = [&](std::size_t after) {
        if (mark <= after) {
            const std::size_t found = text.find(entryStart, after);
            mark = found == std::string_view::npos ? text.size() : found + offset;
            if (mark <= after) mark = after + 1;
        }
        return mark;
    };
    while (true) {
        scan.space();
        if (scan.atEnd() || scan.is(']')) break;
        const std::size_t begin = scan.at();
        const std::size_t next = nextEntry(begin + 1);
        if (scan.value(next)) {
            const std::size_t end = scan.at();
            scan.space();
            if (scan.is(',') || scan.is(']') || scan.atEnd()) {
                // A number the bytes end in may have been cut; a bracketed value or a text is whole.
                if (!scan.atEnd() || std::string_view("{[\"").find(text[begin]) != std::string_view::npos)
                    kept.whole.push_back(text.substr(begin, end - begin));
                else
                    ++kept.lost;
                if (!scan.is(',')) break;
                scan.moveTo(scan.at() + 1);
                continue;
            }
        }
        ++kept.lost;
        if (next >= text.size()) break;
        scan.moveTo(next);
    }
    return kept;
}

std::size_t memberValue(std::string_view text, std::string_view key) {
    std::string needle;
    needle.reserve(key.size() + 2);
    needle.append(1, '"').append(key).append(1, '"');
    for (std::size_t at = text.find(needle); at != std::string_view::npos; at = text.find(needle, at + 1)) {
        std::size_t after = at + needle.size();
        while (after < text.size() && json::isSpace(text[after]))
            ++after;
        if (after >= text.size() || text[after] != ':') continue;
        ++after;
        while (after < text.size() && json::isSpace(text[after]))
            ++after;
        return after;
    }
    return std::string_view::npos;
}

std::optional<QString> keepAside(const QString& path) {
    const QFileInfo info(path);
    const QString stem = info.completeBaseName() + QStringLiteral(".broken-") +
                         QString::number(QDateTime::currentSecsSinceEpoch());
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    const QByteArray source = QFile::encodeName(info.absoluteFilePath());
    for (int n = 1; n < 100; ++n) {
        const QString name = n == 1 ? stem + suffix : stem + QLatin1Char('-') + QString::number(n) + suffix;
        const QString aside = info.absolutePath() + QLatin1Char('/') + name;
        if (QFileInfo::exists(aside)) continue;
        if (::link(source.constData(), QFile::encodeName(aside).constData()) == 0) return aside;
        if (errno == EEXIST) continue;
        // A file system without hard links, or a folder that refuses one: a copy does as well.
        if (QFile::copy(info.absoluteFilePath(), aside)) return aside;
        return std::nullopt;
    }
    return std::nullopt;
}

} // namespace sorvel::StoreSalvage
