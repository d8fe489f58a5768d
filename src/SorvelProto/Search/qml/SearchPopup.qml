import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The global search over the main window: a dimmed backdrop with a card holding the search field
// and up to eight results. SearchState decides everything shown here.
Item {
    id: popup

    objectName: "searchPopup"
    anchors.fill: parent

    focus: true
    // Once in the window, so the focus reaches the field whatever held it before.
    Component.onCompleted: Qt.callLater(() => field.forceActiveFocus())
    Keys.onEscapePressed: SearchState.close()

    // The backdrop: a click outside the card closes the search.
    Rectangle {
        objectName: "searchPopup.backdrop"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.5)
        MouseArea {
            anchors.fill: parent
            onClicked: SearchState.close()
        }
    }

    Rectangle {
        id: card

        objectName: "searchPopup.card"
        anchors.top: parent.top
        anchors.topMargin: 120
        anchors.horizontalCenter: parent.horizontalCenter
        width: 620
        height: column.height
        radius: 14
        color: Proto.nav
        border.width: 1
        border.color: Qt.rgba(Proto.ink.r, Proto.ink.g, Proto.ink.b, 0.16)

        // Clicks on the card stay on the card.
        MouseArea {
            anchors.fill: parent
        }

        Column {
            id: column

            width: parent.width

            Item {
                width: parent.width
                height: 58

                SymbolImage {
                    id: glass
                    anchors.left: parent.left
                    anchors.leftMargin: 18
                    anchors.verticalCenter: parent.verticalCenter
                    name: "magnifyingglass"
                    pointSize: 15
                    weight: Font.Light
                    color: Proto.ink3
                }
                TextInput {
                    id: field

                    objectName: "searchPopup.field"
                    focus: true
                    anchors.left: glass.right
                    anchors.leftMargin: 12
                    anchors.right: countText.visible ? countText.left : parent.right
                    anchors.rightMargin: countText.visible ? 12 : 18
                    anchors.verticalCenter: parent.verticalCenter
                    font: Proto.sans(17)
                    color: Proto.ink
                    selectionColor: Proto.trim
                    clip: true
                    text: SearchState.query
                    onTextEdited: SearchState.query = text
                    onAccepted: SearchState.openSelected()
                    Keys.onUpPressed: SearchState.step(-1)
                    Keys.onDownPressed: SearchState.step(1)
                    Keys.onEscapePressed: SearchState.close()

                    Text {
                        anchors.fill: parent
                        verticalAlignment: Text.AlignVCenter
                        visible: field.text.length === 0
                        text: "Записи, заметки, задачи, чаты, настройки"
                        font: field.font
                        color: Proto.ink3
                        elide: Text.ElideRight
                    }
                    // In-app dictation into the field ("find.query", "бюджет на август", chip 24,
                    // inset 0, at the trailing edge, chip off) belongs to the dictation work.
                }
                Text {
                    id: countText

                    objectName: "searchPopup.count"
                    anchors.right: parent.right
                    anchors.rightMargin: 18
                    anchors.verticalCenter: parent.verticalCenter
                    visible: SearchState.countShown
                    text: SearchState.count
                    font: Proto.sans(12, Font.Medium)
                    color: Proto.ink3
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                visible: SearchState.body !== "none"
                color: Qt.rgba(Proto.hair.r, Proto.hair.g, Proto.hair.b, Proto.hair.a * 0.6)
            }

            Column {
                objectName: "searchPopup.rows"
                width: parent.width
                visible: SearchState.body === "rows"

                Repeater {
                    model: SearchState.rows
                    delegate: Column {
                        id: entry

                        required property var modelData
                        required property int index

                        width: parent ? parent.width : 0

                        FoundRow {
                            width: parent.width
                            item: entry.modelData
                            active: entry.index === SearchState.selection
                            onClicked: SearchState.openRow(entry.index)
                        }
                        Rectangle {
                            objectName: "searchPopup.separator"
                            width: parent.width
                            height: 1
                            visible: entry.index < SearchState.rows.length - 1
                            color: Qt.rgba(Proto.hair.r, Proto.hair.g, Proto.hair.b, Proto.hair.a * 0.4)
                        }
                    }
                }
            }

            Column {
                objectName: "searchPopup.empty"
                width: parent.width
                visible: SearchState.body === "empty"
                topPadding: 26
                bottomPadding: 26
                spacing: 5

                Text {
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: SearchState.emptyTitle
                    font: Proto.sans(14, Font.Medium)
                    color: Proto.ink
                }
                Text {
                    objectName: "searchPopup.emptyText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    textFormat: Text.PlainText
                    text: SearchState.emptyText
                    font: Proto.sans(12)
                    color: Proto.ink3
                    elide: Text.ElideRight
                }
            }
        }
    }
}
