#include "Services/Navigation.h"

namespace sorvel::proto {

namespace {

template <typename Value, std::size_t N>
std::optional<Value> byCaseName(const std::array<Value, N>& all, const QString& name) {
    for (const Value value : all)
        if (caseName(value) == name) return value;
    return std::nullopt;
}

} // namespace

QString caseName(Route route) {
    switch (route) {
    case Route::add:
        return QStringLiteral("add");
    case Route::library:
        return QStringLiteral("library");
    case Route::tasks:
        return QStringLiteral("tasks");
    case Route::chats:
        return QStringLiteral("chats");
    case Route::settings:
        return QStringLiteral("settings");
    case Route::admin:
        return QStringLiteral("admin");
    }
    return {};
}

QString caseName(Filter filter) {
    switch (filter) {
    case Filter::all:
        return QStringLiteral("all");
    case Filter::recordings:
        return QStringLiteral("recordings");
    case Filter::notes:
        return QStringLiteral("notes");
    case Filter::favourites:
        return QStringLiteral("favourites");
    }
    return {};
}

QString caseName(DetailTab tab) {
    switch (tab) {
    case DetailTab::summary:
        return QStringLiteral("summary");
    case DetailTab::transcript:
        return QStringLiteral("transcript");
    case DetailTab::note:
        return QStringLiteral("note");
    }
    return {};
}

QString caseName(AddMode mode) {
    switch (mode) {
    case AddMode::idle:
        return QStringLiteral("idle");
    case AddMode::recording:
        return QStringLiteral("recording");
    case AddMode::processing:
        return QStringLiteral("processing");
    }
    return {};
}

QString rawValue(Filter filter) {
    return caseName(filter);
}

QString rawValue(DetailTab tab) {
    return caseName(tab);
}

std::optional<Filter> filterFromRawValue(const QString& raw) {
    return byCaseName(allFilters, raw);
}

std::optional<DetailTab> detailTabFromRawValue(const QString& raw) {
    return byCaseName(allDetailTabs, raw);
}

std::optional<Route> routeNamed(const QString& name) {
    return byCaseName(allRoutes, name);
}

std::optional<AddMode> addModeNamed(const QString& name) {
    return byCaseName(allAddModes, name);
}

QString label(Filter filter) {
    switch (filter) {
    case Filter::all:
        return QStringLiteral("Все");
    case Filter::recordings:
        return QStringLiteral("Записи");
    case Filter::notes:
        return QStringLiteral("Заметки");
    case Filter::favourites:
        return QStringLiteral("Избранное");
    }
    return {};
}

QString tooltip(Filter filter) {
    switch (filter) {
    case Filter::all:
        return QStringLiteral("Все: записи и заметки");
    case Filter::recordings:
        return QStringLiteral("Записи: встречи, аудио и расшифровки");
    case Filter::notes:
        return QStringLiteral("Заметки: ваши тексты и документы");
    case Filter::favourites:
        return QStringLiteral("Избранное: сохранённые записи и заметки");
    }
    return {};
}

QString label(Route route) {
    switch (route) {
    case Route::add:
        return QStringLiteral("Главная");
    case Route::tasks:
        return QStringLiteral("Задачи");
    case Route::chats:
        return QStringLiteral("Чат с AI");
    case Route::settings:
        return QStringLiteral("Настройки");
    case Route::library:
    case Route::admin:
        return {};
    }
    return {};
}

QString tooltip(Route route) {
    switch (route) {
    case Route::add:
        return QStringLiteral("Главная: записать встречу, добавить файл или заметку");
    case Route::tasks:
        return QStringLiteral("Задачи: дела из встреч и заметок");
    case Route::chats:
        return QStringLiteral("Чат с AI: задать вопрос по материалам в памяти AI");
    default:
        return {};
    }
}

} // namespace sorvel::proto
