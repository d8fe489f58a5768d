import QtQuick

// The memory chat page for the open chat, if any; replaced by the memory chat.
Placeholder {
    objectName: "chatScreen"
    name: "ChatScreen"

    property string chat
}
