import QtQuick
import QtQuick.Layouts
import Sorvel.Proto.Design
import Sorvel.Proto.People

// The voice model's state in one line: quiet while downloading or loading, nothing when idle or
// ready, and after a failure its text with "Повторить".
Item {
    id: line

    property var status: VoiceModelStatus

    implicitHeight: status.failed ? failedRow.implicitHeight : status.quietLine.length > 0 ? quiet.implicitHeight : 0
    visible: status.failed || status.quietLine.length > 0

    Text {
        id: quiet
        objectName: "quietLine"
        anchors.left: parent.left
        anchors.right: parent.right
        visible: !line.status.failed && text.length > 0
        text: line.status.quietLine
        font: Proto.sans(12)
        color: Proto.ink3
        horizontalAlignment: Text.AlignLeft
    }

    RowLayout {
        id: failedRow
        anchors.left: parent.left
        anchors.right: parent.right
        visible: line.status.failed
        spacing: 10

        Text {
            objectName: "failureText"
            Layout.maximumWidth: line.width - retry.implicitWidth - failedRow.spacing
            text: line.status.failureLine
            font: Proto.sans(12)
            color: Proto.ink2
            wrapMode: Text.Wrap
        }

        SettingButton {
            id: retry
            objectName: "retry"
            title: "Повторить"
            kind: "quiet"
            enabled: true
            onClicked: line.status.retry()
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 0
        }
    }
}
