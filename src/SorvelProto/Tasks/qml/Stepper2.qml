import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// A value with two stacked arrows; it shows what it is given and only reports the clicks. Digits
// sit in cells of one width, so the value does not shift as it changes.
Rectangle {
    id: stepper

    property string value
    signal up
    signal down

    implicitWidth: row.implicitWidth + 18
    implicitHeight: 38
    width: implicitWidth
    height: 38
    radius: 5
    color: Qt.alpha(Proto.ink, 0.06)
    border.color: Proto.hair
    border.width: 1

    TextMetrics {
        id: digit
        font: Proto.sans(15, Font.Medium)
        text: "0"
    }
    Row {
        id: row
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Row {
            objectName: "stepperValue"
            readonly property string text: stepper.value
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                model: stepper.value.split("")
                Text {
                    required property string modelData
                    width: modelData >= "0" && modelData <= "9" ? digit.advanceWidth : implicitWidth
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData
                    font: Proto.sans(15, Font.Medium)
                    color: Proto.ink
                }
            }
        }
        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 1
            StepButton {
                objectName: "stepUp"
                symbol: "chevron.up"
                onClicked: stepper.up()
            }
            StepButton {
                objectName: "stepDown"
                symbol: "chevron.down"
                onClicked: stepper.down()
            }
        }
    }
}
