// What a title is made from: the verdict on a transcript and the excerpts sent to the model.

#include "SorvelProto/Library/Graphemes.h"
#include "SorvelProto/Titles/AutoTitle.h"

#include <algorithm>

namespace sorvel::proto {
namespace {

constexpr int wholeLimit = 8000;

// One line that may go into the excerpt, by its place among the lines in use.
struct Candidate {
    int order = 0;
    QString line;
    int length = 0;
};

struct Pieces {
    int count = 0;
    int linesEach = 0;
    int budget = 0;
};

Pieces piecesFor(int lines) {
    if (lines <= 15) return {2, lines <= 2 ? 1 : lines / 2, 4000};
    if (lines <= 63) {
        const int count = lines / 8;
        return {count, lines / count, wholeLimit / count};
    }
    return {8, lines / 8, 1000};
}

// The lines of one piece that fit its budget, longest first, starting skip places further on.
void take(QList<Candidate> piece, int skip, int budget, QList<Candidate>& taken) {
    std::stable_sort(piece.begin(), piece.end(),
                     [](const Candidate& a, const Candidate& b) { return a.length > b.length; });
    if (skip > 0 && !piece.isEmpty()) {
        const qsizetype r = skip % piece.size();
        std::rotate(piece.begin(), piece.begin() + r, piece.end());
    }
    int total = 0;
    for (const Candidate& candidate : piece) {
        if (total + candidate.length > budget) continue;
        taken.append(candidate);
        total += candidate.length + 1;
    }
}

} // namespace

AutoTitle::Material AutoTitle::material(const QList<Turn>& turns) {
    if (turns.isEmpty()) return Material::nothing;
    qint64 characters = 0;
    for (const Turn& turn : turns)
        characters += Graphemes::count(turn.text.trimmed());
    if (characters == 0) return Material::nothing;
    return characters < 81 ? Material::tooLittle : Material::enough;
}

QString AutoTitle::excerpt(const QList<Turn>& turns, int skip, const QHash<QUuid, QString>& edited) {
    QStringList lines;
    qint64 whole = turns.isEmpty() ? 0 : turns.size() - 1;
    for (const Turn& turn : turns) {
        const auto own = edited.constFind(turn.id);
        lines.append(turn.voice.name + QStringLiteral(": ") + (own != edited.cend() ? *own : turn.text));
        whole += Graphemes::count(lines.back());
    }
    if (whole <= wholeLimit) return lines.join(QLatin1Char('\n'));

    // The opening 5 % and the closing 3 % are left out; at least one line stays.
    const int count = int(lines.size());
    const int start = int(count * 0.05);
    const int end = std::max(start + 1, count - int(count * 0.03));
    const int used = end - start;
    const Pieces pieces = piecesFor(used);
    QList<Candidate> taken;
    for (int i = 0; i < pieces.count; ++i) {
        const int from = i * pieces.linesEach;
        const int to = i == pieces.count - 1 ? used : std::min(from + pieces.linesEach, used);
        QList<Candidate> piece;
        for (int order = from; order < to; ++order) {
            Candidate candidate{order, lines[start + order], Graphemes::count(lines[start + order])};
            // A line longer than its whole budget could never be taken: its start stands for it.
            if (candidate.length > pieces.budget) {
                candidate.line = Graphemes::prefix(candidate.line, pieces.budget);
                candidate.length = pieces.budget;
            }
            piece.append(std::move(candidate));
        }
        take(std::move(piece), skip, pieces.budget, taken);
    }
    std::sort(taken.begin(), taken.end(),
              [](const Candidate& a, const Candidate& b) { return a.order < b.order; });
    QStringList chosen;
    for (const Candidate& candidate : taken)
        chosen.append(candidate.line);
    return chosen.join(QLatin1Char('\n'));
}

QString AutoTitle::excerpt(const QString& note) {
    const QList<qsizetype> at = Graphemes::boundaries(note);
    const int count = int(at.size()) - 1;
    if (count <= wholeLimit) return note;
    const auto span = [&](int from, int length) {
        const int to = std::min(from + length, count);
        return note.mid(at[from], at[to] - at[from]);
    };
    const QString ellipsis = QStringLiteral("…");
    return QStringList{span(0, 3600), ellipsis, span(count / 2, 1600), ellipsis, span(count - 2800, 2800)}
        .join(QLatin1Char('\n'));
}

} // namespace sorvel::proto
