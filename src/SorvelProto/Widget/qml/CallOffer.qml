import QtQuick
import QtQuick.Layouts
import QtQuick.Shapes
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The offer to record a call that has just begun: the countdown runs as a ring around the record
// button; the panel keeps no state of its own.
Item {
    id: offer

    objectName: "callOffer"
    property var detector: CallAutoRecord
    // The ring's share of its circle, animated over each second of the countdown.
    property real ring: detector.left / 5
    Behavior on ring {
        NumberAnimation {
            duration: 1000
            easing.type: Easing.Linear
        }
    }

    implicitWidth: row.implicitWidth
    implicitHeight: 44
    Layout.preferredHeight: 44

    RowLayout {
        id: row
        anchors.fill: parent
        spacing: 12

        Item {
            Layout.preferredWidth: 4
        }
        Rectangle {
            width: 8
            height: 8
            radius: 4
            color: Proto.trim
        }
        ColumnLayout {
            spacing: 2
            Layout.minimumWidth: implicitWidth
            Text {
                objectName: "callOffer.title"
                text: "НАЧИНАЮ ЗАПИСЬ"
                font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.6)
                color: Proto.ink
            }
            ProtoButton {
                id: never
                objectName: "callOffer.never"
                pressScale: 0.97
                Accessible.role: Accessible.CheckBox
                Accessible.checked: !offer.detector.autoRecord
                Accessible.name: neverText.text
                implicitWidth: neverRow.implicitWidth
                implicitHeight: neverRow.implicitHeight
                onClicked: offer.detector.autoRecord = !offer.detector.autoRecord
                background: Item {}
                Row {
                    id: neverRow
                    spacing: 4
                    SymbolImage {
                        anchors.verticalCenter: parent.verticalCenter
                        name: offer.detector.autoRecord ? "square" : "checkmark.square.fill"
                        color: offer.detector.autoRecord ? Proto.ink3 : Proto.trim
                        pointSize: 10
                    }
                    Text {
                        id: neverText
                        anchors.verticalCenter: parent.verticalCenter
                        text: "не записывать автоматически"
                        font: Proto.sans(10)
                        color: Proto.ink3
                    }
                }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 8
        }
        WidgetButton {
            objectName: "callOffer.close"
            symbol: "xmark"
            size: 26
            onClicked: offer.detector.decline()
        }
        Item {
            Layout.preferredWidth: 36
            Layout.preferredHeight: 36
            Shape {
                objectName: "callOffer.ring"
                anchors.centerIn: parent
                width: 34
                height: 34
                visible: offer.detector.left >= 1
                layer.enabled: true
                layer.samples: 4
                ShapePath {
                    strokeColor: Proto.trim
                    strokeWidth: 2
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    PathAngleArc {
                        centerX: 17
                        centerY: 17
                        radiusX: 16
                        radiusY: 16
                        startAngle: -90
                        sweepAngle: 360 * offer.ring
                    }
                }
            }
            WidgetButton {
                objectName: "callOffer.record"
                anchors.centerIn: parent
                symbol: "record.circle"
                filled: true
                accent: true
                size: 26
                onClicked: offer.detector.accept()
            }
        }
        Item {
            Layout.preferredWidth: 4
        }
    }
}
