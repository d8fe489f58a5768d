#pragma once

class QQmlEngine;

namespace sorvel::proto {

// Serves the icons of the applications the recording setup offers as "image://sorvelapp/<id>".
void offerAppIcons(QQmlEngine& engine);

} // namespace sorvel::proto
