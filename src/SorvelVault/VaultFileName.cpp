/*
 * Turns a title into a name the file system takes, then finds or claims a free one in a folder.
 * sanitize cleans and shortens the title; candidate and randomCandidate add a copy number or
 * random mark and the extension, with fitted cutting the base so that the tail survives whole.
 * uniqueFileName merely checks names, while createFirstFree also makes the item, so a race for a
 * name is settled by the make itself.
 */
#include "VaultFileName.h"

#include "Platform/Files/FileError.h"
#include "Platform/Files/FileSystem.h"
#include "VaultText.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QUuid>
#include <cerrno>

namespace sorvel::vault::VaultFileName {
namespace {

// Without UseUnicodePropertiesOption, \s would match ASCII whitespace only.
const QRegularExpression& whitespaceRun() {
    static const QRegularExpression pattern(QStringLiteral("\\s+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}
const QRegularExpression& leadingDotsAndSpaces() {
    static const QRegularExpression pattern(QStringLiteral("^[.\\s]+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}
const QRegularExpression& trailingDotsAndSpaces() {
    static const QRegularExpression pattern(QStringLiteral("[.\\s]+$"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

bool isControl(char32_t c) {
    const QChar::Category category = QChar::category(c);
    return category == QChar::Other_Control || category == QChar::Other_Format;
}

QString withoutForbiddenCharacters(const QString& name) {
    QString result;
    result.reserve(name.size());
    for (const char32_t c : name.toUcs4()) {
        // The ASCII test comes first, so a code point above U+FFFF is never squeezed into one
        // QChar.
        if ((c < 0x80 && illegalCharacters.contains(QChar(c))) || isControl(c))
            result.append(QLatin1Char(' '));
        else
            result.append(QStringView(QChar::fromUcs4(c)));
    }
    return result;
}

QString suffix(const QString& fileExtension) {
    return fileExtension.isEmpty() ? QString() : QLatin1Char('.') + fileExtension;
}

} // namespace

const QString illegalCharacters = QStringLiteral("/\\:*?\"<>|");

// The order matters: forbidden characters turn into spaces first, so the later steps can merge and
// strip them. "..  A/B: c." becomes "..  A B  c.", then ".. A B c.", then "A B c". A title of dots
// alone ends empty and gives the fallback.
QString sanitize(const QString& name, const QString& fallback) {
    QString result = withoutForbiddenCharacters(name);
    result.replace(whitespaceRun(), QStringLiteral(" "));
    result = result.trimmed();
    result.remove(leadingDotsAndSpaces());
    result.remove(trailingDotsAndSpaces());
    if (result.isEmpty()) return fallback;
    // A name has at least as many UTF-16 units as graphemes, so one of up to 120 units skips the
    // count.
    if (result.size() > maximumLength && VaultText::graphemeCount(result) > maximumLength) {
        result.truncate(VaultText::graphemeStep(result, 0, maximumLength));
        // The cut can land just after a space or dot that stood inside the name.
        result.remove(trailingDotsAndSpaces());
    }
    // 120 graphemes can still be too many bytes: 120 four-byte emoji take 480, of which 63 (252
    // bytes) stay.
    result = fitted(result, {});
    return result.isEmpty() ? fallback : result;
}

QString fitted(const QString& name, const QString& tail) {
    // The tail " (2).md" takes 7 bytes and leaves 248 for the name. A tail of 255 bytes or more
    // leaves nothing of a non-empty name.
    const qsizetype budget = maximumBytes - tail.toUtf8().size();
    if (name.toUtf8().size() <= budget) return name;
    qsizetype kept = 0;
    qsizetype bytes = 0;
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, name);
    // toNextBoundary gives -1 past the end, which stops the loop.
    for (qsizetype end = clusters.toNextBoundary(); end > 0; end = clusters.toNextBoundary()) {
        bytes += QStringView(name).sliced(kept, end - kept).toUtf8().size();
        if (bytes > budget) break;
        kept = end;
    }
    // One cluster longer than the whole budget (a letter under a pile of marks) is cut inside.
    if (kept == 0) {
        // The loop above left the size of the oversized cluster here.
        bytes = 0;
        for (const char32_t c : name.toUcs4()) {
            const qsizetype width = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
            if (bytes + width > budget) break;
            bytes += width;
            // left() counts UTF-16 units, so a code point beyond U+FFFF adds two and its surrogate
            // pair stays whole.
            kept += c < 0x10000 ? 1 : 2;
        }
    }
    QString result = name.left(kept);
    result.remove(trailingDotsAndSpaces());
    return result;
}

QString candidate(const QString& base, const QString& fileExtension, int n) {
    const QString tail = n <= 1 ? suffix(fileExtension)
                                : QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + suffix(fileExtension);
    return fitted(base, tail) + tail;
}

QString randomCandidate(const QString& base, const QString& fileExtension) {
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QString tail = QStringLiteral(" (") + uuid.left(8) + QLatin1Char(')') + suffix(fileExtension);
    return fitted(base, tail) + tail;
}

QString uniqueFileName(const QString& base, const QString& fileExtension, const QString& folder, int limit,
                       const ExistsCheck& exists) {
    const auto taken = exists ? exists : ExistsCheck(&platform::FileSystem::exists);
    // A limit of zero or less still tries the plain name.
    for (int n = 1; n <= std::max(limit, 1); ++n) {
        const QString name = candidate(base, fileExtension, n);
        if (!taken(folder + QLatin1Char('/') + name)) return name;
    }
    return randomCandidate(base, fileExtension);
}

std::optional<QString> createFirstFree(const QString& folder, const QString& base, const QString& fileExtension,
                                       const std::function<void(const QString& path)>& create, int limit) {
    // Tries of a random name after every numbered one was taken.
    constexpr int randomNameTries = 8;
    const auto made = [&](const QString& path) {
        try {
            create(path);
            return true;
        } catch (const platform::FileError& error) {
            // A taken name moves the search on to the next one; other failures would repeat for
            // each name, so they end it.
            if (error.posixCode() == EEXIST) return false;
            throw;
        }
    };
    const auto joined = [&](const QString& name) {
        return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
    };
    for (int n = 1; n <= std::max(limit, 1); ++n) {
        const QString path = joined(candidate(base, fileExtension, n));
        // The check spares `create` a call for a name already held; the make still decides, since
        // the name can be taken in between.
        if (!platform::FileSystem::exists(path) && made(path)) return path;
    }
    for (int i = 0; i < randomNameTries; ++i) {
        const QString path = joined(randomCandidate(base, fileExtension));
        if (made(path)) return path;
    }
    return std::nullopt;
}

} // namespace sorvel::vault::VaultFileName
