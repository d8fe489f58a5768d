import QtQuick

// The colour theme picker; replaced by the themes.
Placeholder {
    objectName: "themeBar"
    name: "ThemeBar"
}
