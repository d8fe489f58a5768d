/*
 * Gives two error types their Russian user-facing messages; each is a fixed sentence, so it
 * carries no detail of the particular failure.
 */
#include "SorvelProto/Library/LibraryPersistenceError.h"
#include "SorvelProto/Library/ProcessingAttemptError.h"

namespace sorvel::proto {

QString LibraryPersistenceError::userText() const {
    return QStringLiteral("Список записей повреждён, поэтому новая запись не запускается: сначала нужно "
                          "восстановить библиотеку.");
}

QString ProcessingAttemptError::userText() const {
    return QStringLiteral("Эта попытка разбора уже завершена или заменена новой.");
}

} // namespace sorvel::proto
