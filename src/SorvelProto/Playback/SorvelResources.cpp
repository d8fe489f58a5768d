/*
 * Keeps the resources folder in a function-local static, which concurrent first calls initialise
 * once.
 */
#include "SorvelResources.h"

#include "SorvelStorage/AppInfo.h"

namespace sorvel::proto::SorvelResources {

const QString& bundle() {
    static const QString folder = AppInfo::resourcesDirectory();
    return folder;
}

} // namespace sorvel::proto::SorvelResources
