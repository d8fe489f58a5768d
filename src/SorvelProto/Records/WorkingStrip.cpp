/*
 * Picks the one piece of work the strip reports and words it. choose() goes through the sources in
 * a fixed order and fills a Row with title, step text and start. detail() later sets that start
 * against a given time, so the Row itself stays equal while the running time advances. The
 * background is derived separately from the theme's colour.
 */
#include "SorvelProto/Records/WorkingStrip.h"

#include "SorvelProto/Design/Tone.h"
#include "SorvelProto/Library/Plural.h"
#include "SorvelProto/Library/Title.h"

#include <algorithm>
#include <cmath>

namespace sorvel::proto::WorkingStrip {

namespace {

// The progress as a whole percentage; a value outside 0…1 is held within 0 to 100 rather than
// printed as it came, and one that is no number counts as 0.
int percent(double progress) {
    // Checked before the clamp, which would let NaN through to the conversion to int, where the
    // result is undefined.
    if (std::isnan(progress)) return 0;
    // Cuts off rather than rounds, so 0.999 shows as 99 and unfinished work does not read as 100.
    return int(std::trunc(std::clamp(progress, 0.0, 1.0) * 100));
}

} // namespace

QString step(const WorkInProgress::JobState& state) {
    using Kind = WorkInProgress::JobState::Kind;
    switch (state.kind) {
    case Kind::fetching:
        // A download with no progress yet shows no percentage, and neither does NaN, which fails
        // the comparison. A start as small as 0.004 shows 0%.
        if (state.progress > 0)
            return QStringLiteral("Качаю звук по ссылке - ") + QString::number(percent(state.progress)) +
                   QLatin1Char('%');
        return QStringLiteral("Качаю звук по ссылке");
    case Kind::downloading:
        return QStringLiteral("Жду файл из iCloud");
    case Kind::extracting:
        return QStringLiteral("Снимаю звук - ") + QString::number(percent(state.progress)) + QLatin1Char('%');
    case Kind::waiting:
        return QStringLiteral("Ждёт очереди");
    case Kind::transcribing:
        return QStringLiteral("Расшифровываю");
    case Kind::voices:
        return QStringLiteral("Разбираю по голосам");
    case Kind::failed:
    case Kind::done:
        break;
    }
    return {};
}

// The empty result for a finished step is what lets choose() pass over it and show no row.
std::optional<QString> step(ProcessStep step) {
    switch (step) {
    case ProcessStep::saving:
        return QStringLiteral("Сохраняю запись");
    case ProcessStep::transcribing:
        return QStringLiteral("Расшифровываю");
    case ProcessStep::voices:
        return QStringLiteral("Разделяю голоса");
    case ProcessStep::done:
        break;
    }
    return std::nullopt;
}

QString detail(const QString& title, const std::optional<QDateTime>& since, const QDateTime& now) {
    const QString shortTitle = Title::shortTitle(title);
    if (!since) return shortTitle;
    // Whole seconds, then whole minutes, both cut off: 59.9 s is still under a minute and 179 s
    // reads as 2 minutes. A start later than now gives a negative number and also reads as under a
    // minute.
    const qint64 seconds = since->msecsTo(now) / 1000;
    if (seconds <= 59) return shortTitle + QStringLiteral(" · меньше минуты");
    const qint64 minutes = seconds / 60;
    return shortTitle + QStringLiteral(" · идёт ") + QString::number(minutes) + QLatin1Char(' ') +
           plural(minutes, QStringLiteral("минуту"), QStringLiteral("минуты"), QStringLiteral("минут"));
}

// The order of the checks is the priority; a later source is looked at when the earlier ones have
// nothing to show.
std::optional<Row> choose(const WorkInProgress& work, AddMode mode) {
    using Kind = WorkInProgress::JobState::Kind;
    // Failed and done jobs are skipped, so the step text taken here is not the empty one; the
    // first remaining job in the list's order wins.
    for (const WorkInProgress::Job& job : work.jobs())
        if (job.state.kind != Kind::failed && job.state.kind != Kind::done)
            return Row{job.title, step(job.state), job.startedAt};
    if (work.reprocessingTitle())
        return Row{*work.reprocessingTitle(), QStringLiteral("Расшифровываю заново"),
                   work.reprocessingSince()};
    // This row carries no start, so detail() gives its title alone.
    if (mode == AddMode::processing)
        if (const std::optional<QString> text = step(work.processingStep()))
            return Row{work.processingTitle(), *text, std::nullopt};
    return std::nullopt;
}

QColor background(quint32 themeBackground) {
    const Tone tone(themeBackground);
    // The hue wraps at a full turn, 359.5 becoming 0.5, while saturation and lightness stop at
    // their ends: a saturation of 0.04 becomes 0, not -0.02.
    QColor colour = Tone::p3(std::fmod(tone.hue + 1, 360), std::clamp(tone.saturation - 0.06, 0.0, 1.0),
                             std::clamp(tone.lightness + 0.03, 0.0, 1.0));
    colour.setAlphaF(0.5f);
    return colour;
}

} // namespace sorvel::proto::WorkingStrip
