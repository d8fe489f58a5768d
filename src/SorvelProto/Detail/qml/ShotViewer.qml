import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The screenshot viewer over the main window: the shown screenshot whole, its time, the position
// among the strip's screenshots with arrows to page (stopping at the ends), the file manager
// button and close. Escape and the close button close it; presses outside leave it open.
Popup {
    id: viewer

    objectName: "shotViewer"
    modal: false
    focus: true
    closePolicy: Popup.CloseOnEscape
    // Opened and closed from the state, not bound: a popup's own close (Escape) would break a
    // binding of its visibility, and the next screenshot would then open nothing.
    Connections {
        target: ShotWindow
        function onChanged() {
            if (ShotWindow.open && !viewer.opened)
                viewer.open();
            else if (!ShotWindow.open && viewer.visible)
                viewer.close();
        }
    }
    onClosed: ShotWindow.close()
    width: parent ? Math.min(parent.width - 80, 1120) : 1120
    height: parent ? Math.min(parent.height - 80, 760) : 760
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 0

    background: Rectangle {
        radius: 14
        color: Proto.read
        border.width: 1
        border.color: Proto.hair
    }

    component Arrow: ProtoButton {
        id: arrow
        property string symbol
        pressScale: 0.97
        implicitWidth: 34
        implicitHeight: 34
        background: Rectangle {
            radius: 17
            color: Qt.alpha(Proto.nav, 0.9)
        }
        SymbolImage {
            anchors.centerIn: parent
            name: arrow.symbol
            pointSize: 13
            weight: Font.DemiBold
            color: Proto.ink2
        }
    }

    contentItem: ColumnLayout {
        spacing: 0
        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 18
            Layout.rightMargin: 18
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 10
            Text {
                objectName: "shotViewer.title"
                text: ShotWindow.title
                font: Proto.sans(13, Font.Medium)
                color: Proto.ink
            }
            Text {
                objectName: "shotViewer.position"
                visible: ShotWindow.position !== ""
                text: ShotWindow.position
                font: Proto.sans(11)
                color: Proto.ink3
            }
            Item {
                Layout.fillWidth: true
            }
            CapsButton {
                objectName: "shotViewer.reveal"
                visible: ShotWindow.path !== ""
                title: "В ФАЙЛОВОМ МЕНЕДЖЕРЕ"
                kind: "quiet"
                onClicked: ShotWindow.reveal()
            }
            ProtoButton {
                objectName: "shotViewer.close"
                pressScale: 0.97
                implicitWidth: 28
                implicitHeight: 28
                background: Item {}
                SymbolImage {
                    anchors.centerIn: parent
                    name: "xmark"
                    pointSize: 11
                    weight: Font.DemiBold
                    color: Proto.ink3
                }
                onClicked: ShotWindow.close()
            }
        }
        Hair {
            Layout.fillWidth: true
            color: Proto.hair
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            Image {
                id: full
                objectName: "shotViewer.image"
                anchors.fill: parent
                anchors.margins: 18
                fillMode: Image.PreserveAspectFit
                asynchronous: false
                cache: false
                source: ShotWindow.url
            }
            Text {
                anchors.centerIn: parent
                visible: full.status !== Image.Ready
                text: "Снимок не нашёлся на диске"
                font: Proto.sans(13)
                color: Proto.ink3
            }
            Arrow {
                objectName: "shotViewer.previous"
                visible: ShotWindow.shots.length > 1
                symbol: "chevron.left"
                anchors.left: parent.left
                anchors.leftMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                onClicked: ShotWindow.step(-1)
            }
            Arrow {
                objectName: "shotViewer.next"
                visible: ShotWindow.shots.length > 1
                symbol: "chevron.right"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                onClicked: ShotWindow.step(1)
            }
        }
    }
}
