import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// One card of the assistant's feed: its kind's symbol (an accent bar for an answer), title and
// time, the subtitle, a screenshot, its lines and its action chips.
Item {
    id: view

    // A card map of AssistantViews.cards.
    property var card: ({})
    readonly property string kind: card.kind || ""
    readonly property bool answer: kind === "answer"
    readonly property bool quiet: kind === "mark" || kind === "shot" || kind === "status"
    readonly property int lineLimit: answer ? 24 : 4

    signal close()

    implicitHeight: row.implicitHeight + 20
    implicitWidth: 300

    function symbolOf(kind) {
        switch (kind) {
        case "person": return "person";
        case "ask": return "questionmark.bubble";
        case "brief": return "sunrise";
        case "post": return "checklist";
        case "question": return "bubble.left";
        case "answer": return "sparkles";
        case "mark": return "bookmark.fill";
        case "shot": return "camera.viewfinder";
        case "status": return "record.circle";
        }
        return "";
    }

    Rectangle {
        anchors.fill: parent
        radius: 14
        color: Qt.alpha(Proto.ink, view.quiet ? 0.06 : 0.1)
    }

    RowLayout {
        id: row
        x: 13
        y: 10
        width: view.width - 26
        spacing: 10

        VoicePip {
            objectName: "card.bar"
            visible: view.answer
            Layout.alignment: Qt.AlignTop
            Layout.topMargin: 4
            color: Proto.trim
            Layout.preferredHeight: 16
        }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.alignment: Qt.AlignTop
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                spacing: 8

                SymbolImage {
                    objectName: "card.icon"
                    visible: !view.answer
                    name: view.symbolOf(view.kind)
                    pointSize: 12
                    color: Proto.trim
                }
                Text {
                    objectName: "card.title"
                    Layout.fillWidth: true
                    text: view.card.title || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font: view.answer ? SorvelDesign.tracked(Proto.sans(11, Font.DemiBold), 1.6) : Proto.sans(13, Font.DemiBold)
                    color: view.answer ? Proto.trim : Proto.ink
                }
                Text {
                    Layout.leftMargin: 6
                    text: view.card.clock || ""
                    font: Proto.sans(11)
                    color: Proto.ink3
                }
                ProtoButton {
                    objectName: "card.close"
                    visible: !view.quiet
                    implicitWidth: 20
                    implicitHeight: 20
                    Accessible.name: "Убрать карточку"
                    onClicked: view.close()

                    SymbolImage {
                        anchors.centerIn: parent
                        name: "xmark"
                        pointSize: 9
                        color: Proto.ink3
                    }
                }
            }
            Text {
                visible: (view.card.subtitle || "") !== ""
                Layout.fillWidth: true
                text: view.card.subtitle || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font: Proto.sans(12)
                color: Proto.ink3
            }
            Item {
                objectName: "card.shot"
                visible: (view.card.image || "") !== "" && picture.status === Image.Ready
                implicitWidth: 200
                implicitHeight: 112

                Image {
                    id: picture
                    anchors.fill: parent
                    // Read anew at every draw: the file may be replaced or removed under the card.
                    cache: false
                    asynchronous: false
                    source: view.card.image || ""
                    fillMode: Image.PreserveAspectCrop
                    clip: true
                }
                Rectangle {
                    anchors.fill: parent
                    radius: 8
                    color: "transparent"
                    border.color: Qt.alpha(Proto.trim, 0.7)
                    border.width: 1
                }
            }
            Repeater {
                model: view.card.lines || []
                Text {
                    required property var modelData
                    objectName: "card.line"
                    Layout.fillWidth: true
                    text: modelData.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: view.lineLimit
                    elide: Text.ElideRight
                    font: Proto.sans(view.answer ? 15 : 14)
                    color: modelData.warn ? Proto.trim : (view.answer ? Proto.ink : Proto.ink2)
                }
            }
            Flow {
                visible: (view.card.actions || []).length > 0
                Layout.fillWidth: true
                Layout.topMargin: 2
                spacing: 6

                Repeater {
                    model: view.card.actions || []
                    AgentChip {
                        required property var modelData
                        title: modelData.title
                        onClicked: AssistantViews.runAction(view.card.id, modelData.id)
                    }
                }
            }
        }
    }
}
