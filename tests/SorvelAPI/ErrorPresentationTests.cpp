/*
 * Pins the exact Russian sentences and numeric codes that a failed API call produces. Most tests
 * walk a table of inputs and expected results, and stream the input into the failure message so
 * that a broken row can be identified. Failures enter by two paths: an HTTP status with an
 * optional body becomes an APIError and is worded by userMessage against a context, while a Qt
 * network error is first mapped to a URLError code, which transportMessage then turns into a
 * sentence. The wait tests pass in their own clock and time zone, so results don't depend on the
 * machine.
 */
#include "APITestSupport.h"
#include "SorvelAPI/APIError.h"
#include "SorvelAPI/APIErrorPresentation.h"
#include "SorvelAPI/URLError.h"
#include "SorvelAPI/WaitCopy.h"

#include <gtest/gtest.h>

namespace sorvel::api {
namespace {

namespace P = APIErrorPresentation;

// A row that expects this text proves a fallback: neither the status nor the body gave wording fit
// to show.
const QString defaultText = QStringLiteral("Не получилось открыть встречи.");
// The first and third members are left out so that 401 and 403 get their general sentences; the
// rich context further down fills them in.
const APIErrorContext context{std::nullopt, defaultText, std::nullopt};

// One response and the sentence it must yield. A missing body and a blank one are separate inputs,
// yet both must count as having nothing to show.
struct HttpCase {
    int status;
    std::optional<QString> body;
    QString expected;
};

// The status decides first. 401, 403, 429 and 5xx ignore even a readable body, 404 and 413 prefer
// a readable body to their own sentence, and the remaining statuses here show the body or fall
// back to the context's default text.
TEST(APIErrorPresentationTest, WordsHttpStatusesByTheStatusTable) {
    // Shared by the rows from 500 to 599. The two 600 rows sit just past that range, where the
    // body is used again.
    const QString unavailable =
        QStringLiteral("Сервис временно недоступен. Мы уже знаем о проблеме — попробуй чуть позже.");
    // A body can be plain text, a machine code or JSON. Plain text is trimmed and shown unless it
    // looks technical. "INVALID_CREDENTIALS: wrong password" is matched by the part before the
    // colon, ignoring case, while a code without wording for its status, such as rate_limited on
    // 409, is never shown raw. In JSON the keys count in sorted order, so "email" beats "password"
    // though it is written second, and null, numbers and technical strings are skipped. Text that
    // opens like JSON but doesn't parse is dropped whole, even with readable words inside.
    const HttpCase cases[] = {
        {401, QStringLiteral("Нельзя"), QStringLiteral("Сессия истекла. Войди снова.")},
        {403, QStringLiteral("invalid_credentials"), QStringLiteral("Недостаточно прав для этого действия.")},
        {404, std::nullopt, QStringLiteral("Не нашли то, что нужно для этого действия.")},
        {404, QStringLiteral("  \n "), QStringLiteral("Не нашли то, что нужно для этого действия.")},
        {404, QStringLiteral("Встреча удалена"), QStringLiteral("Встреча удалена")},
        {413, QStringLiteral("Файл больше 2 ГБ"), QStringLiteral("Файл больше 2 ГБ")},
        {413, std::nullopt, QStringLiteral("Файл слишком большой. Выбери файл поменьше.")},
        {429, QStringLiteral("Подожди"),
         QStringLiteral("Слишком много запросов подряд. Подожди немного и попробуй снова.")},
        {500, QStringLiteral("Понятный текст"), unavailable},
        {503, std::nullopt, unavailable},
        {599, QStringLiteral("x"), unavailable},
        {600, QStringLiteral("Понятный текст"), QStringLiteral("Понятный текст")},
        {600, std::nullopt, defaultText},
        {400, QStringLiteral("INVALID_CREDENTIALS: wrong password"),
         QStringLiteral("Неверный email или пароль.")},
        {409, QStringLiteral("rate_limited"), defaultText},
        {409, QStringLiteral("Нельзя удалить последний проект"),
         QStringLiteral("Нельзя удалить последний проект")},
        {422, QStringLiteral("  Пустое название \n"), QStringLiteral("Пустое название")},
        {500, QStringLiteral("Traceback (most recent call last)"), unavailable},
        {400, QStringLiteral("Traceback (most recent call last)"), defaultText},
        {404, QStringLiteral("see /Users/anna/file"),
         QStringLiteral("Не нашли то, что нужно для этого действия.")},
        {400, QStringLiteral("[not json, but Понятный текст"), defaultText},
        {413, QStringLiteral("{broken"), QStringLiteral("Файл слишком большой. Выбери файл поменьше.")},
        {400, QStringLiteral(R"({"password": ["password_too_short"], "email": ["invalid_email"]})"),
         QStringLiteral("Email указан в неверном формате.")},
        {400, QStringLiteral(R"({"a": "rate_limited", "b": ["Traceback here"], "c": 5})"), defaultText},
        {400, QStringLiteral(R"({"b": {"x": "Второй"}, "a": [null, "  Первый  "]})"),
         QStringLiteral("Первый")},
        {400, QStringLiteral(R"(["must_be_boolean"])"),
         QStringLiteral("Значение указано в неподходящем формате.")},
        {400, QStringLiteral("<img src=x>"), QStringLiteral("<img src=x>")},
        {400, QStringLiteral("Ошибка: NSURLErrorDomain -1001"), defaultText},
    };
    for (const HttpCase& c : cases) {
        EXPECT_EQ(P::userMessage(APIError::httpStatus(c.status, 10, c.body), context), c.expected)
            << c.status << " " << c.body.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(APIErrorPresentationTest, UsesTheContextForForbiddenAndExpiredSessions) {
    // The first member completes a sentence after "чтобы", so it has to be an infinitive phrase
    // without a capital or a full stop; the third is a whole sentence of its own.
    const APIErrorContext rich{QStringLiteral("открыть встречи"), defaultText,
                               QStringLiteral("Нет доступа к встречам.")};
    EXPECT_EQ(P::userMessage(APIError::httpStatus(403, 0, std::nullopt), rich),
              QStringLiteral("Нет доступа к встречам."));
    // The action is joined onto the session sentence. The four errors below are different cases
    // but mean the same to the user, so they must read alike.
    const QString expired = QStringLiteral("Сессия истекла. Войди заново, чтобы открыть встречи.");
    for (const APIError& error : {APIError::unauthorized(), APIError::refreshFailed(),
                                  APIError::missingAccessToken(), APIError::httpStatus(401, 0, std::nullopt)})
        EXPECT_EQ(P::userMessage(error, rich), expired);
    // An action that is present but empty counts as absent; otherwise the sentence would end in a
    // dangling "чтобы".
    const APIErrorContext emptyAction{QString(), defaultText, std::nullopt};
    EXPECT_EQ(P::userMessage(APIError::unauthorized(), emptyAction),
              QStringLiteral("Сессия истекла. Войди снова."));
}

// errorDescription takes no context from the caller, so a 418 without a body ends in a general
// sentence and not in the screen's own default text.
TEST(APIErrorPresentationTest, DescribesEveryCaseWithTheDefaultContext) {
    const QString unreadable =
        QStringLiteral("Сервер прислал ответ, который приложение не смогло прочитать. Попробуй ещё раз.");
    // Expected when a transport error has no text, or has text that looks technical. The
    // mixed-case "nsURLErrorDomain" row shows that this check ignores case, whereas the readable
    // row after it is trimmed and kept.
    const QString fallback =
        QStringLiteral("Не удалось связаться с сервером. Проверь соединение и попробуй ещё раз.");
    const std::pair<APIError, QString> cases[] = {
        {APIError::invalidResponse(), unreadable},
        {APIError::decoding(QStringLiteral("keyNotFound id")), unreadable},
        {APIError::refreshFailed(), QStringLiteral("Сессия истекла. Войди снова.")},
        {APIError::unauthorized(), QStringLiteral("Сессия истекла. Войди снова.")},
        {APIError::transport(QString()), fallback},
        {APIError::transport(QStringLiteral("Failed: nsURLErrorDomain code")), fallback},
        {APIError::transport(QStringLiteral(" Запрос отменён. ")), QStringLiteral("Запрос отменён.")},
        {APIError::httpStatus(418, 0, std::nullopt),
         QStringLiteral("Не удалось выполнить действие. Попробуй ещё раз.")},
    };
    for (const auto& [error, expected] : cases)
        EXPECT_EQ(error.errorDescription(), expected) << error.traceText().toStdString();
}

TEST(APIErrorPresentationTest, WordsURLLoadingFailuresByCode) {
    // One sentence covers the whole run from -1200 to -1206, since the advice to the user is the
    // same whichever certificate check failed.
    const QString tls = QStringLiteral("Не удалось установить защищённое соединение с сервером. Проверь дату "
                                       "на компьютере и настройки сети.");
    // Codes that call for the same action share a sentence, such as -1003 with -1006 and -1004
    // with -1008. The last two rows have no wording of their own and must reach the connection
    // fallback.
    const std::pair<int, QString> cases[] = {
        {-1009, QStringLiteral("Нет соединения с интернетом. Проверь сеть и попробуй ещё раз.")},
        {-1001, QStringLiteral("Сервер не ответил вовремя. Проверь соединение и попробуй ещё раз.")},
        {-1005, QStringLiteral("Соединение прервалось. Попробуй ещё раз.")},
        {-1003, QStringLiteral("Не удалось найти сервер. Проверь соединение или настройки сети.")},
        {-1006, QStringLiteral("Не удалось найти сервер. Проверь соединение или настройки сети.")},
        {-1004, QStringLiteral("Сервер сейчас не отвечает. Попробуй чуть позже.")},
        {-1008, QStringLiteral("Сервер сейчас не отвечает. Попробуй чуть позже.")},
        {-1200, tls},
        {-1201, tls},
        {-1202, tls},
        {-1203, tls},
        {-1204, tls},
        {-1205, tls},
        {-1206, tls},
        {-1020, QStringLiteral("Сеть недоступна из-за настроек подключения. Проверь их и попробуй ещё раз.")},
        {-1018, QStringLiteral("Сеть недоступна из-за настроек подключения. Проверь их и попробуй ещё раз.")},
        {-1022, QStringLiteral("Соединение заблокировано настройками безопасности системы.")},
        {-999, QStringLiteral("Запрос отменён.")},
        {-1, P::connectionFallbackMessage},
        {-1011, P::connectionFallbackMessage},
    };
    // The URL is left empty because the wording depends on the code alone.
    for (const auto& [code, expected] : cases)
        EXPECT_EQ(P::transportMessage(URLError(code, QUrl())), expected) << code;
    // A foreign error is worded by its number only when its domain is the URL one. The same -999
    // under the POSIX domain means something else, so it must get the fallback, as does an
    // exception with no code at all.
    EXPECT_EQ(P::transportMessage(ForeignError(QStringLiteral("NSURLErrorDomain"), -999, {})),
              QStringLiteral("Запрос отменён."));
    EXPECT_EQ(P::transportMessage(ForeignError(QStringLiteral("NSPOSIXErrorDomain"), -999, {})),
              P::connectionFallbackMessage);
    EXPECT_EQ(P::transportMessage(std::runtime_error("x")), P::connectionFallbackMessage);
}

TEST(APIErrorPresentationTest, MapsQtNetworkErrorsOntoURLCodes) {
    using E = QNetworkReply::NetworkError;
    // Each row holds the Qt error, its TLS errors, whether the caller cancelled, and the expected
    // code. The flag settles an ambiguity: OperationCanceledError gives -999 when the caller
    // cancelled and -1001, a timeout, when it did not. A failed handshake gives -1200 unless a TLS
    // error narrows it, for example to -1201 for an expired certificate.
    const std::tuple<E, QList<QSslError>, bool, int> cases[] = {
        {E::OperationCanceledError, {}, true, -999},
        {E::OperationCanceledError, {}, false, -1001},
        {E::TimeoutError, {}, false, -1001},
        {E::HostNotFoundError, {}, false, -1003},
        {E::ConnectionRefusedError, {}, false, -1004},
        {E::RemoteHostClosedError, {}, false, -1005},
        {E::TemporaryNetworkFailureError, {}, false, -1009},
        {E::NetworkSessionFailedError, {}, false, -1009},
        {E::SslHandshakeFailedError, {}, false, -1200},
        {E::SslHandshakeFailedError, {QSslError(QSslError::SelfSignedCertificate)}, false, -1202},
        {E::SslHandshakeFailedError, {QSslError(QSslError::CertificateExpired)}, false, -1201},
        {E::SslHandshakeFailedError, {QSslError(QSslError::CertificateNotYetValid)}, false, -1204},
        {E::SslHandshakeFailedError, {QSslError(QSslError::UnableToGetLocalIssuerCertificate)}, false, -1203},
        {E::ProxyNotFoundError, {}, false, -1003},
        {E::ProxyConnectionRefusedError, {}, false, -1004},
        {E::UnknownNetworkError, {}, false, -1},
    };
    for (const auto& [error, ssl, cancelled, code] : cases)
        EXPECT_EQ(URLError::codeFor(error, ssl, cancelled), code) << error;
    // An unreachable host or network is only in Qt's text: no route to the server.
    EXPECT_EQ(URLError::fromReply(E::UnknownNetworkError, QStringLiteral("Host unreachable"), QUrl(), {}, false).code(),
              -1009);
    // Unrecognised text must leave the code at -1, so the look into the text can't turn each
    // unknown failure into a missing route.
    EXPECT_EQ(URLError::fromReply(E::UnknownNetworkError, QStringLiteral("Something else"), QUrl(), {}, false).code(),
              -1);
}

TEST(APIErrorPresentationTest, JournalNamesTellWhatFailedInsteadOfAPlatformsNumber) {
    // The number is read after either prefix, "url_error_" or "NSURLErrorDomain#". Input that
    // doesn't fit, such as http_500, url_error_x or an empty string, comes back unchanged, so the
    // function can be applied to codes of other kinds.
    const std::pair<const char*, const char*> cases[] = {
        {"url_error_-1004", "соединение отклонено"},
        {"url_error_-1001", "время ожидания вышло"},
        {"NSURLErrorDomain#-1009", "нет маршрута до сервера"},
        {"url_error_-1003", "адрес сервера не найден"},
        {"url_error_-1005", "соединение оборвалось"},
        {"url_error_-1202", "сертификат сервера не принят"},
        {"url_error_-999", "запрос отменён"},
        {"url_error_-1", "сбой сети"},
        {"http_500", "http_500"},
        {"url_error_x", "url_error_x"},
        {"", ""},
    };
    // The codes are ASCII, but the names are Cyrillic and would be garbled if read as Latin-1,
    // hence the two different conversions.
    for (const auto& [code, name] : cases)
        EXPECT_EQ(URLError::journalName(QLatin1String(code)), QString::fromUtf8(name)) << code;
    // The trace line joins three things: the readable name, the code in brackets and Qt's own
    // text. codeName stays the bare code, so whatever matches on it is unaffected by the wording.
    const URLError refused(URLError::cannotConnectToHost, QUrl(), QNetworkReply::ConnectionRefusedError,
                           QStringLiteral("Connection refused"));
    EXPECT_EQ(refused.traceText(), "соединение отклонено (url_error_-1004): Connection refused");
    EXPECT_EQ(refused.codeName(), "url_error_-1004") << "the diagnostics keep their code";
}

TEST(APIErrorPresentationTest, TellsMachineCodesAndTechnicalText) {
    // Digits and hyphens are allowed, but an underscore is required: "quota-x_1" passes while
    // "not-found" below does not.
    for (const char* code : {"rate_limited", "quota-x_1", "a_b-9"})
        EXPECT_TRUE(P::isMachineCode(QLatin1String(code))) << code;
    // An ordinary word such as "plain" must not count as a code, or a short readable reply would
    // be hidden from the user. Capitals, Cyrillic letters and spaces also rule a text out.
    for (const QString& text :
         {QString(), QStringLiteral("plain"), QStringLiteral("Upper_case"), QStringLiteral("not-found"),
          QStringLiteral("Rate_limited"), QStringLiteral("ошибка_входа"), QStringLiteral("a_b c")})
        EXPECT_FALSE(P::isMachineCode(text)) << text.toStdString();

    EXPECT_TRUE(P::isTechnicalMessage(QStringLiteral("oserror: errno 2")));
    EXPECT_FALSE(P::isTechnicalMessage(QStringLiteral("errno2")));
    EXPECT_TRUE(P::isTechnicalMessage(QStringLiteral("see file:///tmp")));
    EXPECT_FALSE(P::isTechnicalMessage(QStringLiteral("Traceback"))); // callers lower-case first

    // The code is whatever stands before the first colon, trimmed: " a :b:c" gives "a", and ":x"
    // gives an empty string.
    EXPECT_EQ(P::backendCode(QStringLiteral("password_too_short: at least 8")),
              QStringLiteral("password_too_short"));
    EXPECT_EQ(P::backendCode(QStringLiteral(":x")), QString());
    EXPECT_EQ(P::backendCode(QStringLiteral(" a :b:c")), QStringLiteral("a"));
    EXPECT_EQ(P::backendCodeMessage(QStringLiteral("must_be_positive")),
              P::backendCodeMessage(QStringLiteral("must_be_non_negative")));
    // The lookup is case-sensitive, so the code has to be lower-cased before it gets here; that is
    // how the upper-case body in the status table still finds its sentence.
    EXPECT_FALSE(P::backendCodeMessage(QStringLiteral("INVALID_EMAIL")));
    // A bare string or number is valid JSON but has no fields or list to search, so no message is
    // found.
    EXPECT_FALSE(P::fieldErrorMessage(QStringLiteral(R"("just a string")")));
    EXPECT_FALSE(P::fieldErrorMessage(QStringLiteral("42")));
}

TEST(APIErrorEqualityTest, ComparesCasesAndEveryPayload) {
    // An absent body is not equal to a present one, and the second number also counts, even when
    // status and body agree.
    EXPECT_NE(APIError::httpStatus(500, 3, std::nullopt), APIError::httpStatus(500, 3, QStringLiteral("x")));
    EXPECT_NE(APIError::httpStatus(500, 3, QStringLiteral("x")),
              APIError::httpStatus(500, 4, QStringLiteral("x")));
    EXPECT_EQ(APIError::httpStatus(500, 3, QStringLiteral("x")),
              APIError::httpStatus(500, 3, QStringLiteral("x")));
    EXPECT_EQ(APIError::transport(QStringLiteral("a")), APIError::transport(QStringLiteral("a")));
    EXPECT_NE(APIError::transport(QStringLiteral("a")), APIError::transport(QStringLiteral("b")));
    // The same text under a different case must stay unequal: a failed connection and an
    // unreadable answer are worded differently.
    EXPECT_NE(APIError::transport(QStringLiteral("a")), APIError::decoding(QStringLiteral("a")));
    EXPECT_EQ(APIError::refreshFailed(), APIError::refreshFailed());
    // The two session errors read the same to the user but remain distinct values, so code can
    // still branch on which one occurred.
    EXPECT_NE(APIError::refreshFailed(), APIError::unauthorized());
    EXPECT_EQ(APIError::refreshFailed().errorDescription(), APIError::unauthorized().errorDescription());
    EXPECT_EQ(APIError::httpStatus(404, 0, std::nullopt).codeName(), QStringLiteral("http_404"));
    // Number and domain together identify the case outside this type, so renumbering the cases
    // fails here.
    EXPECT_EQ(APIError::unauthorized().code(), 6);
    EXPECT_EQ(APIError::unauthorized().domain(), QStringLiteral("SorvelAPI.APIError"));
}

// A wait in seconds, which may be missing, and the full sentence expected for it.
struct WaitCase {
    std::optional<qint64> seconds;
    QString expected;
};

TEST(WaitCopyTest, WordsTheWaitInMinutesHoursOrADate) {
    // The clock is fixed at 10:00 UTC so that the rows ending in a date have one right answer.
    const QDateTime now(QDate(2026, 3, 15), QTime(10, 0), Qt::UTC);
    const QTimeZone utc = QTimeZone::utc();
    const QString prefix = QStringLiteral("Слишком много попыток. Попробуй ");
    // Waits round up, so the user never returns too early: 61 s is 2 minutes, and 3541 s rounds to
    // 60 minutes and is worded as 1 hour. Up to 82800 s, or 23 hours, the wait is given in hours;
    // one second more gives the date, 10:00 plus 23 hours being 09:00 next day. Missing, zero and
    // negative waits get the vague sentence. The largest value is capped at seven days, which also
    // avoids overflow. The counts 1, 2, 5, 11 and 21 exercise the Russian plural forms, where 21
    // follows 1 but 11 does not.
    const WaitCase cases[] = {
        {std::nullopt, QStringLiteral("Слишком много попыток. Попробуй чуть позже.")},
        {0, QStringLiteral("Слишком много попыток. Попробуй чуть позже.")},
        {-5, QStringLiteral("Слишком много попыток. Попробуй чуть позже.")},
        {1, prefix + QStringLiteral("через 1 минуту.")},
        {61, prefix + QStringLiteral("через 2 минуты.")},
        {300, prefix + QStringLiteral("через 5 минут.")},
        {660, prefix + QStringLiteral("через 11 минут.")},
        {1260, prefix + QStringLiteral("через 21 минуту.")},
        {3540, prefix + QStringLiteral("через 59 минут.")},
        {3541, prefix + QStringLiteral("через 1 час.")},
        {3660, prefix + QStringLiteral("через 2 часа.")},
        {39600, prefix + QStringLiteral("через 11 часов.")},
        {75600, prefix + QStringLiteral("через 21 час.")},
        {82800, prefix + QStringLiteral("через 23 часа.")},
        {82801, prefix + QStringLiteral("после 16 марта, 09:00.")},
        {std::numeric_limits<qint64>::max(), prefix + QStringLiteral("после 22 марта, 10:00.")},
    };
    for (const WaitCase& c : cases)
        EXPECT_EQ(WaitCopy::tooManyAttempts(c.seconds, now, utc), c.expected) << c.seconds.value_or(-1);
}

TEST(WaitCopyTest, FormatsTheDateInTheGivenZone) {
    const QDateTime now(QDate(2026, 3, 15), QTime(10, 0), Qt::UTC);
    EXPECT_EQ(WaitCopy::when(86400, now, QTimeZone::utc()), QStringLiteral("после 16 марта, 10:00"));
    // The same instant reads three hours later in Moscow, so the zone affects the printed time and
    // not the length of the wait.
    EXPECT_EQ(WaitCopy::when(86400, now, QTimeZone("Europe/Moscow")),
              QStringLiteral("после 16 марта, 13:00"));
    // 200 days from 15 March is 1 October, and 10:00 UTC is 20:00 in Vladivostok. The seven-day
    // cap therefore belongs to tooManyAttempts and not to this function.
    EXPECT_EQ(WaitCopy::when(86400 * 200, now, QTimeZone("Asia/Vladivostok")),
              QStringLiteral("после 1 октября, 20:00"));
}

} // namespace
} // namespace sorvel::api
