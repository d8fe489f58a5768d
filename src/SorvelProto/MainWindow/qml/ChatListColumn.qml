import QtQuick

// The chat list column; replaced by the main window views.
Placeholder {
    objectName: "chatList"
    name: "ChatListColumn"
}
