import QtQuick

// The shortcut editor sheet; replaced by the shortcuts.
Placeholder {
    objectName: "hotkeysSheet"
    name: "HotkeysSheet"

    signal close
}
