import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The samples of the opened person card: each record voice bound to the person, with listening,
// splitting it off into a new person of the same name and removing the print it gave.
Rectangle {
    id: list

    required property var library

    objectName: "voicesScreen.samples"
    width: parent ? parent.width : 0
    implicitHeight: column.implicitHeight + 6
    color: Proto.wash

    Column {
        id: column
        width: list.width

        Text {
            objectName: "voicesScreen.samples.none"
            visible: list.library.samples.length === 0
            width: list.width
            leftPadding: 76
            topPadding: 10
            bottomPadding: 10
            text: "Пока ни одной записи с этим голосом"
            font: Proto.sans(12)
            color: Proto.ink3
        }
        Repeater {
            model: list.library.samples
            delegate: Item {
                id: sample
                required property var modelData
                readonly property string key: "voicesScreen.sample." + modelData.key
                objectName: key
                width: list.width
                implicitHeight: sampleRow.implicitHeight + 18

                RowLayout {
                    id: sampleRow
                    x: 76
                    y: 9
                    width: parent.width - 76 - 28
                    spacing: 12
                    Text {
                        Layout.fillWidth: true
                        Layout.minimumWidth: 40
                        text: sample.modelData.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: Proto.sans(13)
                        color: Proto.ink
                    }
                    Text {
                        text: sample.modelData.turns
                        font: Proto.sans(12)
                        color: Proto.ink3
                    }
                    Item {
                        Layout.minimumWidth: 8
                        implicitWidth: 8
                    }
                    IconButton {
                        objectName: sample.key + ".listen"
                        visible: sample.modelData.listen !== ""
                        name: sample.modelData.listen === "clip" && list.library.clipPlaying === sample.modelData.clip ? "pause.fill" : "play.fill"
                        hint: sample.modelData.hint
                        onClicked: list.library.listenSample(sample.modelData.item, sample.modelData.voice)
                    }
                    SettingButton {
                        objectName: sample.key + ".split"
                        visible: sample.modelData.split
                        title: "Это другой"
                        kind: "quiet"
                        onClicked: list.library.splitSample(sample.modelData.item, sample.modelData.voice)
                    }
                    SettingButton {
                        objectName: sample.key + ".drop"
                        title: "Убрать образец"
                        kind: "danger"
                        onClicked: list.library.dropSample(sample.modelData.item)
                    }
                }
            }
        }
    }
}
