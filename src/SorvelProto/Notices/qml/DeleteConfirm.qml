import QtQuick
import Qt5Compat.GraphicalEffects
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// The card that asks before a record is deleted and says what happens to its audio. It deletes
// nothing itself: the shell's two actions do.
FocusScope {
    id: confirm

    property string title
    // What deleting does to the record's files.
    property string consequence
    signal deleted
    signal cancelled

    objectName: "deleteConfirm"
    focus: true
    Component.onCompleted: ModalPopups.join(this)
    Keys.onEscapePressed: confirm.cancelled()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.55)

        MouseArea {
            objectName: "deleteConfirm.backdrop"
            anchors.fill: parent
            onClicked: confirm.cancelled()
        }
    }
    DropShadow {
        cached: true
        anchors.fill: card
        source: card
        color: Qt.rgba(0, 0, 0, 0.6)
        radius: 30
        samples: 61
        verticalOffset: 14
        transparentBorder: true
    }
    Rectangle {
        id: card
        anchors.centerIn: parent
        width: 400
        height: column.implicitHeight
        radius: 14
        color: Proto.nav
        border.width: 1
        border.color: Qt.alpha(Proto.ink, 0.16)

        // Clicks on the card stay on it.
        MouseArea {
            anchors.fill: parent
        }
        Column {
            id: column
            width: parent.width

            Item {
                width: parent.width
                height: 42

                Row {
                    anchors.left: parent.left
                    anchors.leftMargin: 20
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 9

                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "exclamationmark.triangle"
                        pointSize: 11
                        weight: Font.Medium
                        color: Proto.trim
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "ОПАСНОЕ ДЕЙСТВИЕ"
                        color: Proto.trim
                        font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.6)
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Qt.alpha(Proto.hair, 0.6 * Proto.hair.a)
            }
            Column {
                x: 20
                width: parent.width - 40
                topPadding: 18
                bottomPadding: 18
                spacing: 10

                Text {
                    objectName: "deleteConfirm.question"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: "Удалить «" + confirm.title + "»?"
                    color: Proto.ink
                    font: Proto.sans(19, Font.Medium)
                }
                Text {
                    objectName: "deleteConfirm.consequence"
                    width: parent.width
                    wrapMode: Text.Wrap
                    text: confirm.consequence
                    color: Proto.ink2
                    font: Proto.sans(13)
                    lineHeightMode: Text.FixedHeight
                    lineHeight: metrics.height + 3

                    FontMetrics {
                        id: metrics
                        font: Proto.sans(13)
                    }
                }
            }
            Rectangle {
                width: parent.width
                height: 1
                color: Qt.alpha(Proto.hair, 0.6 * Proto.hair.a)
            }
            Item {
                width: parent.width
                height: buttons.implicitHeight + 24

                Row {
                    id: buttons
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8

                    CapsButton {
                        objectName: "deleteConfirm.cancel"
                        title: "ОТМЕНА"
                        kind: "quiet"
                        onClicked: confirm.cancelled()
                    }
                    CapsButton {
                        objectName: "deleteConfirm.delete"
                        title: "УДАЛИТЬ"
                        kind: "danger"
                        onClicked: confirm.deleted()
                    }
                }
            }
        }
    }
}
