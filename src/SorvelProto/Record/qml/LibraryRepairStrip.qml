import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The home page's word on a library file found damaged at start: how much was read, which records
// were left out, and the choice of giving back the previous copy or going on with what was read.
// Shown until the person has chosen; the library decides what there is to offer.
Rectangle {
    id: strip

    readonly property var library: AppState.library
    readonly property bool shown: library.repairOffered

    objectName: "libraryRepair"
    visible: shown
    width: parent ? parent.width : 0
    implicitHeight: shown ? grid.implicitHeight + 24 : 0
    height: implicitHeight
    color: Proto.read

    GridLayout {
        id: grid

        x: 28
        y: 12
        width: strip.width - 56
        columns: 1
        rowSpacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            SymbolImage {
                Layout.alignment: Qt.AlignTop
                Layout.topMargin: 2
                name: "exclamationmark.triangle"
                pointSize: 12
                weight: Font.Light
                color: Proto.trim
            }
            Column {
                Layout.fillWidth: true
                spacing: 3

                Text {
                    objectName: "libraryRepair.title"
                    width: parent.width
                    text: strip.library.damageTitle
                    font: Proto.sans(13, Font.Medium)
                    color: Proto.ink2
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "libraryRepair.detail"
                    width: parent.width
                    text: strip.library.damageDetail
                    textFormat: Text.PlainText
                    font: Proto.sans(11.5)
                    color: Proto.ink2
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "libraryRepair.previous"
                    visible: text.length > 0
                    width: parent.width
                    text: strip.library.previousCopyOffer
                    font: Proto.sans(11.5, Font.Medium)
                    color: Proto.ink2
                    wrapMode: Text.Wrap
                }
                Text {
                    objectName: "libraryRepair.keepCost"
                    visible: text.length > 0
                    width: parent.width
                    text: strip.library.keepReadCost
                    textFormat: Text.PlainText
                    font: Proto.sans(11.5)
                    color: Proto.ink2
                    wrapMode: Text.Wrap
                }
            }
        }
        Row {
            Layout.leftMargin: 22
            spacing: 10

            SettingButton {
                objectName: "libraryRepair.restore"
                visible: strip.library.previousCopyOffer.length > 0
                title: "Восстановить список из прошлой копии"
                kind: "strong"
                onClicked: strip.library.restorePrevious()
            }
            SettingButton {
                objectName: "libraryRepair.keep"
                visible: strip.library.canKeepRead
                title: "Оставить как есть"
                kind: "quiet"
                onClicked: {
                    strip.library.keepRead();
                    AppState.tapSound("tap_click");
                }
            }
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Qt.alpha(Proto.hair, 0.5)
    }
}
