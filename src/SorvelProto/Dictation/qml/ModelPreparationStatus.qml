import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The add screen's card of where the meeting and dictation models stand, with their details and
// the retry of a failed preparation.
Item {
    id: card

    width: parent ? parent.width : 560
    implicitHeight: content.implicitHeight + 10

    Column {
        id: content

        x: 28
        width: card.width - 56
        spacing: 12

        ModelPreparationRow {
            objectName: "modelStatus.meeting"
            width: content.width
            row: ModelWarmup.meeting
        }
        ModelPreparationRow {
            objectName: "modelStatus.dictation"
            width: content.width
            visible: ModelWarmup.dictation !== null && ModelWarmup.dictation !== undefined
            row: visible ? ModelWarmup.dictation : ({})
        }
        Hair {
            width: content.width
            color: Qt.alpha(Proto.hair, 0.5)
        }
    }
}
