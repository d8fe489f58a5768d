import QtQuick
import QtQuick.Layouts
import Sorvel.Proto
import Sorvel.Proto.Design

// The lines of the open voice under its row: each plays a six-second excerpt and can go to
// another voice or a new one.
Rectangle {
    id: list

    property var tab
    property int voiceID

    objectName: "speakers.turns." + voiceID
    width: parent ? parent.width : 0
    implicitHeight: rows.implicitHeight + 8
    color: Proto.wash

    Column {
        id: rows
        width: list.width
        Repeater {
            model: list.tab ? list.tab.expandedTurns : []
            Item {
                id: line
                required property var modelData
                required property int index
                objectName: "speakers.turn." + index
                width: rows.width
                implicitHeight: content.implicitHeight + 14

                TapHandler {
                    onTapped: list.tab.playTurn(line.modelData.time)
                }
                RowLayout {
                    id: content
                    x: 56
                    y: 7
                    width: parent.width - 56 - 28
                    spacing: 12
                    Text {
                        Layout.preferredWidth: 52
                        Layout.alignment: Qt.AlignTop
                        text: line.modelData.time
                        font: Proto.sans(11)
                        color: Proto.ink3
                    }
                    Text {
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignTop
                        text: line.modelData.text
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font: Proto.sans(13)
                        color: Proto.ink2
                    }
                    IconButton {
                        objectName: line.objectName + ".play"
                        name: "play.fill"
                        hint: "Послушать эту реплику"
                        enabled: list.tab.canListen
                        opacity: enabled ? 1 : 0.4
                        onClicked: list.tab.playTurn(line.modelData.time)
                    }
                    SpeakerMenu {
                        objectName: line.objectName + ".move"
                        panelWidth: 220
                        fetch: function () {
                            const others = list.tab.otherVoices(list.voiceID);
                            const entries = [];
                            for (let i = 0; i < others.length; ++i)
                                entries.push({
                                    kind: "item",
                                    title: others[i].name,
                                    index: others[i].voice
                                });
                            entries.push({
                                kind: "divider",
                                title: "",
                                index: -1
                            });
                            entries.push({
                                kind: "item",
                                title: "Новому спикеру",
                                index: -2
                            });
                            return entries;
                        }
                        onChosen: index => index === -2 ? list.tab.moveTurnToNew(line.modelData.id)
                                                        : list.tab.moveTurn(line.modelData.id, index)
                        Text {
                            anchors.centerIn: parent
                            text: "Это другой"
                            font: Proto.sans(11, Font.Medium)
                            color: Proto.ink3
                        }
                        implicitWidth: 70
                        implicitHeight: 22
                    }
                }
            }
        }
    }
}
