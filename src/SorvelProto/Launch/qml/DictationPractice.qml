import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The tour's dictation exercise: the pill as it will look, the user's dictation keys and a field
// that takes the focus, so that dictation pastes the spoken words into it. It listens to nothing
// itself.
Column {
    id: practice

    objectName: "tourPractice"
    spacing: 12

    Rectangle {
        objectName: "tourPractice.preview"
        width: practice.width
        height: previewColumn.implicitHeight + 28
        radius: 8
        color: Qt.alpha(Proto.ink, 0.05)
        border.width: 1
        border.color: Qt.alpha(Proto.trim, 0.35)

        Column {
            id: previewColumn
            anchors.centerIn: parent
            spacing: 8

            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 154.56
                height: 36.8
                DictationPillFace {
                    objectName: "tourPractice.pill"
                    anchors.centerIn: parent
                    width: 168
                    height: 40
                    scale: 0.92
                    dictation: Dictation
                    engine: DictationEngine
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Такая плашка появится внизу экрана, пока ты говоришь"
                font: Proto.sans(11)
                color: Proto.ink3
            }
        }
    }
    Row {
        spacing: 8
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "ЗАЖМИ"
            font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.6)
            color: Proto.ink3
        }
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: combo.implicitWidth + 20
            height: 28
            radius: 5
            color: Proto.trim
            Text {
                id: combo
                objectName: "tourPractice.keys"
                anchors.centerIn: parent
                text: DictationHotkey.label
                font: Proto.sans(15, Font.DemiBold)
                color: Proto.onLight
            }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "И СКАЖИ ЧТО-НИБУДЬ"
            font: SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.6)
            color: Proto.ink3
        }
    }
    TextField {
        id: field
        objectName: "tourPractice.field"
        width: practice.width
        height: 44
        leftPadding: 12
        rightPadding: 12
        placeholderText: "здесь появятся твои слова"
        placeholderTextColor: Proto.ink3
        font: Proto.sans(15)
        color: Proto.ink
        background: Rectangle {
            objectName: "tourPractice.fieldBackground"
            radius: 6
            color: Qt.alpha(Proto.ink, 0.06)
            border.width: 1
            border.color: Dictation.active ? Proto.trim : Proto.hair
        }
        Component.onCompleted: forceActiveFocus()
    }
    Text {
        objectName: "tourPractice.done"
        visible: field.text !== ""
        text: "Вот и всё. Так же это работает в любом другом окне."
        font: Proto.sans(12)
        color: Proto.trim
    }
}
