import QtQuick
import QtQuick.Layouts
import Sorvel.Proto
import Sorvel.Proto.Design

// The one-time explanation at the top of the speakers tab; folds away after "Понятно".
Item {
    id: card

    objectName: "speakers.intro"
    width: parent ? parent.width : 0
    implicitHeight: intro.shown ? column.implicitHeight + 42 : 0
    height: implicitHeight
    visible: height > 0
    clip: true

    Behavior on implicitHeight {
        NumberAnimation {
            duration: 200
            easing.type: Easing.OutCubic
        }
    }

    SpeakerIntro {
        id: intro
    }

    Column {
        id: column
        x: 28
        y: 20
        width: card.width - 56
        opacity: intro.shown ? 1 : 0
        Behavior on opacity {
            NumberAnimation {
                duration: 200
            }
        }

        Text {
            text: "Кто здесь говорил"
            font: Proto.sans(20, Font.Medium)
            color: Proto.ink
        }
        Item {
            width: 1
            height: 8
        }
        Text {
            objectName: "speakers.intro.text"
            width: Math.min(column.width, 520)
            text: "Я делю запись по голосам, но имён не знаю - люди приезжают как «Собеседник 1» и «Собеседник 2»."
            wrapMode: Text.WordWrap
            lineHeightMode: Text.FixedHeight
            lineHeight: font.pixelSize + 4 + font.pixelSize * 0.3
            font: Proto.sans(13)
            color: Proto.ink2
        }
        Item {
            width: 1
            height: 14
        }
        Column {
            width: column.width
            spacing: 7
            Repeater {
                model: ["Послушай голос - две секунды хватает, чтобы узнать человека",
                    "Назови его - имя встанет во всей записи сразу",
                    "В следующей встрече я узнаю этот голос и предложу имя сам"]
                Row {
                    required property string modelData
                    required property int index
                    spacing: 10
                    Text {
                        width: 14
                        text: index + 1
                        font: Proto.sans(11, Font.DemiBold)
                        color: Proto.trim
                        anchors.baseline: step.baseline
                    }
                    Text {
                        id: step
                        width: column.width - 24
                        text: modelData
                        wrapMode: Text.WordWrap
                        font: Proto.sans(13)
                        color: Proto.ink
                    }
                }
            }
        }
        Item {
            width: 1
            height: 14
        }
        Text {
            width: Math.min(column.width, 520)
            text: "Образцы голосов лежат на этом компьютере и никуда не уходят - ни на сервер, ни в отчёт о проблеме. Их можно стереть одной кнопкой внизу."
            wrapMode: Text.WordWrap
            font: Proto.sans(12)
            color: Proto.ink3
        }
        Item {
            width: 1
            height: 16
        }
        SettingButton {
            objectName: "speakers.intro.ok"
            title: "Понятно"
            kind: "strong"
            onClicked: intro.dismiss()
        }
    }
    Rectangle {
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: Qt.alpha(Proto.hair, Proto.hair.a * 0.5)
    }
}
