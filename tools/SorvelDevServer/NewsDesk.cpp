/*
 * Answers the news path with a fixed list of articles, newest first, that is the same for every
 * caller and keeps no state.
 */
#include "NewsDesk.h"

#include "ServerDoubles/JsonAnswer.h"

namespace sorvel::devserver::NewsDesk {

using nlohmann::json;
namespace A = doubles::JsonAnswer;

std::optional<doubles::HttpResponse> answer(const doubles::HttpRequest& request, const QByteArray& path) {
    // Only the exact path is taken; no value leaves any other path to the caller.
    if (path != "/api/news") return std::nullopt;
    if (request.method != "GET") return A::detail(405, "Method not allowed");
    // A braced list whose elements are all pairs starting with a string becomes a JSON object, so
    // each article is an object inside the array. The entries differ in form on purpose of
    // coverage: n-3 has a date with fractions and an offset, where 12:00:00.250+03:00 is
    // 09:00:00.250 in UTC, n-2 has null for image and link, and n-1 lacks those keys and the date
    // altogether. A reader of the list has to cope with each form.
    const json items = json::array({
        {{"id", "n-4"},
         {"title", "Публичные ссылки на записи"},
         {"summary", "Поделись саммари или расшифровкой страницей в браузере - с кодом доступа и сроком жизни."},
         {"body_text", "Кнопка «Поделиться» на экране записи делает публичную страницу. Имена собеседников можно "
                       "скрыть или заменить, а страницу - закрыть в любой момент."},
         {"image_url", "https://sorvel.example/news/share.png"},
         {"link_url", "https://sorvel.example/news/share"},
         {"published_at", "2026-12-15T09:30:00Z"}},
        {{"id", "n-3"},
         {"title", "Заметки к записям"},
         {"summary", "Пиши заметки прямо во время созвона."},
         {"body_text", "Заметка сохраняется сама и остаётся рядом с записью."},
         {"image_url", "http://sorvel.example/news/notes.png"},
         {"link_url", "https://sorvel.example/news/notes"},
         {"published_at", "2026-12-01T12:00:00.250+03:00"}},
        {{"id", "n-2"},
         {"title", "Быстрее на длинных встречах"},
         {"summary", "Расшифровка двухчасового созвона теперь занимает вдвое меньше времени."},
         {"body_text", "Мы переписали разбиение записи на части."},
         {"image_url", nullptr},
         {"link_url", nullptr},
         {"published_at", "2026-11-20T08:00:00Z"}},
        {{"id", "n-1"},
         {"title", "Добро пожаловать в SORVEL"},
         {"summary", "Записывай созвоны и получай саммари."},
         {"body_text", "Всё, что ты записываешь, остаётся на этом компьютере."}},
    });
    return A::of(json{{"items", items}});
}

} // namespace sorvel::devserver::NewsDesk
