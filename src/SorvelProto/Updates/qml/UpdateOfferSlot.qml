import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design

// The sidebar's offer of a verified update: an icon in the collapsed column, a card in the wide
// one; nothing while no update waits.
Item {
    id: slot

    property bool compact: false

    objectName: "nav.updateOfferSlot"
    implicitWidth: compact ? 80 : 200
    implicitHeight: !UpdateRow.offered ? 0 : compact ? icon.implicitHeight : card.implicitHeight + 8
    clip: true

    Behavior on implicitHeight {
        NumberAnimation {
            duration: 200
            easing.type: Easing.OutCubic
        }
    }

    NavIcon {
        id: icon

        objectName: "updateOffer.icon"
        anchors.horizontalCenter: parent.horizontalCenter
        visible: UpdateRow.offered && slot.compact
        designIcon: "download"
        hint: UpdateRow.iconHint
        tipEdge: "trailing"
        enabled: !UpdateRow.replacing
        opacity: UpdateRow.replacing ? 0.6 : 1
        onClicked: UpdateRow.install()
    }

    Rectangle {
        id: card

        objectName: "updateOffer.card"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 10
        anchors.rightMargin: 10
        implicitHeight: content.implicitHeight + 24
        visible: UpdateRow.offered && !slot.compact
        opacity: visible ? 1 : 0
        radius: 14
        color: Proto.nav
        border.width: 1
        border.color: Qt.alpha(Proto.ink, 0.16)
        Accessible.role: Accessible.Grouping
        Accessible.name: UpdateRow.cardLabel

        Behavior on opacity {
            NumberAnimation {
                duration: 200
                easing.type: Easing.OutCubic
            }
        }

        Column {
            id: content

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.margins: 12

            Row {
                spacing: 7

                Rectangle {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 6
                    height: 6
                    radius: 3
                    color: Proto.trim
                }
                Text {
                    text: "ОБНОВЛЕНИЕ"
                    font: {
                        const face = Proto.sans(10, Font.DemiBold);
                        face.letterSpacing = 1.6;
                        return face;
                    }
                    color: Proto.ink3
                }
            }
            Text {
                objectName: "updateOffer.version"
                topPadding: 8
                width: parent.width
                text: UpdateRow.readyVersion
                elide: Text.ElideRight
                font: Proto.sans(17, Font.Medium)
                color: Proto.ink
            }
            Text {
                objectName: "updateOffer.status"
                topPadding: 2
                width: parent.width
                text: UpdateRow.cardStatus
                wrapMode: Text.Wrap
                font: Proto.sans(12, Font.Normal)
                color: Proto.ink3
            }
            Item {
                width: 1
                height: 12
            }
            CapsButton {
                objectName: "updateOffer.install"
                title: UpdateRow.cardButton
                kind: "primary"
                enabled: !UpdateRow.replacing
                opacity: UpdateRow.replacing ? 0.6 : 1
                onClicked: UpdateRow.install()
            }
        }
    }
}
