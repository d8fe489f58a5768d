// The captions panel's QML module, for the shared Quick Test runner.

#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Sorvel_Proto_CaptionsPlugin)
