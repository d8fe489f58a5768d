#include "VaultTextFolding.h"

#include <array>
#include <atomic>
#include <memory>

namespace sorvel::vault {
namespace {

QString withoutNonSpacingMarks(const QString& text) {
    QString result;
    for (const char32_t c : text.toUcs4()) {
        if (QChar::category(c) != QChar::Mark_NonSpacing) result.append(QStringView(QChar::fromUcs4(c)));
    }
    return result;
}

// Qt folds one character to one (ß stays ß); going through the upper case first gives the full
// folding ("SS", then "ss"). Case mapping can bring marks back (İ folds to "i" + U+0307, ǰ upper-cases
// to "J" + U+030C), so marks are dropped after each step.
QString foldCodePoint(char32_t c) {
    const auto decomposed = [](const QString& text) { return text.normalized(QString::NormalizationForm_D); };
    const QString base = withoutNonSpacingMarks(decomposed(QStringView(QChar::fromUcs4(c)).toString()));
    const QString upper = withoutNonSpacingMarks(decomposed(base.toUpper()));
    return withoutNonSpacingMarks(upper.toCaseFolded());
}

// The folding of every BMP character, built one page of 256 at a time on first use.
class FoldingTable {
public:
    static constexpr uint32_t dropped = 0xFFFFFFFFu;
    static constexpr uint32_t expansionFlag = 0x80000000u;

    struct Page {
        std::array<uint32_t, 256> entries{};
        std::vector<QString> expansions;
    };

    const Page& page(char16_t unit) {
        std::atomic<Page*>& slot = m_pages[unit >> 8];
        Page* page = slot.load(std::memory_order_acquire);
        if (page) return *page;
        auto built = std::make_unique<Page>();
        for (uint32_t low = 0; low < 256; ++low) {
            const char32_t c = (char32_t(unit) & 0xFF00u) | low;
            if (QChar::isSurrogate(c)) {
                built->entries[low] = uint32_t(c);
                continue;
            }
            const QString folded = foldCodePoint(c);
            if (folded.isEmpty()) {
                built->entries[low] = dropped;
            } else if (folded.size() == 1) {
                built->entries[low] = folded.at(0).unicode();
            } else {
                built->entries[low] = expansionFlag | uint32_t(built->expansions.size());
                built->expansions.push_back(folded);
            }
        }
        Page* expected = nullptr;
        if (slot.compare_exchange_strong(expected, built.get(), std::memory_order_acq_rel))
            return *built.release();
        return *expected;
    }

private:
    std::array<std::atomic<Page*>, 256> m_pages{};
};

FoldingTable& table() {
    // Pages live for the process: searches on any thread read them without a lock.
    static FoldingTable* instance = new FoldingTable();
    return *instance;
}

// Writes folded units, with the original index of each when WithOrigins is set. Expansions (ß →
// "ss") can outgrow the original's size, so capacity is checked at each unit.
template <bool WithOrigins>
class Writer {
public:
    Writer(QString& text, std::vector<int>* origin, qsizetype size)
        : m_text(text)
        , m_origin(origin) {
        m_text.resize(size);
        if constexpr (WithOrigins) m_origin->resize(size_t(size));
        m_data = m_text.data();
    }
    void put(char16_t unit, qsizetype origin) {
        if (m_used == m_text.size()) grow();
        m_data[m_used] = QChar(unit);
        if constexpr (WithOrigins) (*m_origin)[size_t(m_used)] = int(origin);
        ++m_used;
    }
    void put(const QString& units, qsizetype origin) {
        for (const QChar unit : units)
            put(unit.unicode(), origin);
    }
    void finish() {
        m_text.truncate(m_used);
        if constexpr (WithOrigins) m_origin->resize(size_t(m_used));
    }

private:
    void grow() {
        const qsizetype size = std::max<qsizetype>(16, m_text.size() * 2);
        m_text.resize(size);
        if constexpr (WithOrigins) m_origin->resize(size_t(size));
        m_data = m_text.data();
    }

    QString& m_text;
    std::vector<int>* m_origin;
    QChar* m_data;
    qsizetype m_used = 0;
};

template <bool WithOrigins>
void foldInto(QStringView original, QString& text, std::vector<int>* origin) {
    Writer<WithOrigins> writer(text, origin, original.size());
    FoldingTable& folding = table();
    const QChar* units = original.data();
    const qsizetype size = original.size();
    // Text runs in one script, so the page of the previous character is usually the next one's.
    const FoldingTable::Page* page = nullptr;
    char16_t pageOf = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i].unicode();
        if (unit < 0x80) {
            writer.put(unit >= 'A' && unit <= 'Z' ? char16_t(unit + 32) : unit, i);
            continue;
        }
        if (QChar::isHighSurrogate(unit) && i + 1 < size && units[i + 1].isLowSurrogate()) {
            writer.put(foldCodePoint(QChar::surrogateToUcs4(unit, units[i + 1].unicode())), i);
            ++i;
            continue;
        }
        if (!page || pageOf != (unit >> 8)) {
            page = &folding.page(unit);
            pageOf = unit >> 8;
        }
        const uint32_t entry = page->entries[unit & 0xFF];
        if (entry == FoldingTable::dropped) continue;
        if (entry & FoldingTable::expansionFlag)
            writer.put(page->expansions[entry & ~FoldingTable::expansionFlag], i);
        else
            writer.put(char16_t(entry), i);
    }
    writer.finish();
}

} // namespace

VaultTextFolding VaultTextFolding::fold(QStringView original) {
    VaultTextFolding result;
    foldInto<true>(original, result.text, &result.origin);
    return result;
}

QString VaultTextFolding::folded(QStringView original) {
    QString text;
    foldInto<false>(original, text, nullptr);
    return text;
}

} // namespace sorvel::vault
