#include "VaultFileName.h"

#include "Platform/Files/FileError.h"
#include "Platform/Files/FileSystem.h"
#include "VaultText.h"

#include <QRegularExpression>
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

QString sanitize(const QString& name, const QString& fallback) {
    QString result = withoutForbiddenCharacters(name);
    result.replace(whitespaceRun(), QStringLiteral(" "));
    result = result.trimmed();
    result.remove(leadingDotsAndSpaces());
    result.remove(trailingDotsAndSpaces());
    if (result.isEmpty()) return fallback;
    if (result.size() <= maximumLength || VaultText::graphemeCount(result) <= maximumLength) return result;
    result.truncate(VaultText::graphemeStep(result, 0, maximumLength));
    result.remove(trailingDotsAndSpaces());
    return result.isEmpty() ? fallback : result;
}

QString candidate(const QString& base, const QString& fileExtension, int n) {
    if (n <= 1) return base + suffix(fileExtension);
    return base + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + suffix(fileExtension);
}

QString randomCandidate(const QString& base, const QString& fileExtension) {
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    return base + QStringLiteral(" (") + uuid.left(8) + QLatin1Char(')') + suffix(fileExtension);
}

QString uniqueFileName(const QString& base, const QString& fileExtension, const QString& folder, int limit,
                       const ExistsCheck& exists) {
    const auto taken = exists ? exists : ExistsCheck(&platform::FileSystem::exists);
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
            if (error.posixCode() == EEXIST) return false;
            throw;
        }
    };
    const auto joined = [&](const QString& name) {
        return folder == QLatin1String("/") ? folder + name : folder + QLatin1Char('/') + name;
    };
    for (int n = 1; n <= std::max(limit, 1); ++n) {
        const QString path = joined(candidate(base, fileExtension, n));
        if (!platform::FileSystem::exists(path) && made(path)) return path;
    }
    for (int i = 0; i < randomNameTries; ++i) {
        const QString path = joined(randomCandidate(base, fileExtension));
        if (made(path)) return path;
    }
    return std::nullopt;
}

} // namespace sorvel::vault::VaultFileName
