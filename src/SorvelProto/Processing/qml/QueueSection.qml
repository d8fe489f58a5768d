import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The add screen's block of the import queue: how many jobs are in work, done and failed, the
// clear button, and one row per job, those in work first, with its stage and what can be done
// with it.
Column {
    id: section

    objectName: "queueSection"
    // The import queue, or anything that offers its row model, counts and actions.
    property var queue: ImportQueue
    // The page's scrolling view that holds the block, when it stands in one.
    property Flickable view: null

    width: parent ? parent.width : 0

    Item {
        width: section.width
        height: heading.implicitHeight + 32

        Row {
            id: heading

            x: 28
            y: 22
            width: parent.width - 56
            spacing: 8

            SectionLabel {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                width: heading.width - counts.implicitWidth - (clear.visible ? clear.implicitWidth + 8 : 0) - 8
                text: "Расшифровываю"
            }
            Text {
                id: counts

                objectName: "queueSection.counts"
                anchors.verticalCenter: parent.verticalCenter
                text: section.queue.counts
                font: Proto.sans(11)
                color: Proto.ink3
            }
            Text {
                id: clear

                objectName: "queueSection.clear"
                anchors.verticalCenter: parent.verticalCenter
                visible: section.queue.finished > 0
                text: "очистить"
                font: Proto.sans(11)
                color: Proto.trim
                Accessible.role: Accessible.Button
                Accessible.name: text
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: section.queue.clearFinished()
                }
            }
        }
    }

    // The rows stand in the page's scrolling view: delegates are made and reused for the rows the
    // view shows, not for the whole batch. Without a view every row is made.
    Item {
        id: rowsArea

        width: section.width
        height: rows.contentHeight

        ListView {
            id: rows

            objectName: "queueSection.rows"
            // The part of the rows the page shows, in the rows' own coordinates.
            readonly property real shownTop: section.view ? Math.max(0, Math.min(rowsArea.height, section.view.contentY - section.y - rowsArea.y)) : 0
            readonly property real shownBottom: section.view ? Math.max(0, Math.min(rowsArea.height, section.view.contentY + section.view.height - section.y - rowsArea.y)) : rowsArea.height

            y: shownTop
            width: rowsArea.width
            height: Math.max(1, shownBottom - shownTop)
            contentY: originY + shownTop
            interactive: false
            reuseItems: true
            // Row by row: a job's step redraws its own row only.
            model: section.queue.rowModel

            delegate: Rectangle {
                id: row

                required property var entry

                objectName: "queueSection.row." + entry.id
                width: section.width
                height: Math.max(texts.implicitHeight, controls.implicitHeight) + 28
                color: hover.hovered ? Proto.wash : "transparent"

                // A row waiting in the list's pool for its next job shows nothing and takes no click.
                ListView.onPooled: row.visible = false
                ListView.onReused: row.visible = true

                HoverHandler {
                    id: hover
                }
                SymbolImage {
                    x: 28
                    y: 16
                    width: 16
                    name: row.entry.icon
                    pointSize: 13
                    weight: Font.Light
                    color: Proto.ink2
                }
                Column {
                    id: texts

                    x: 28 + 16 + 14
                    y: 14
                    width: row.width - x - 28 - controls.implicitWidth - 12
                    spacing: 4

                    Text {
                        objectName: "queueSection.title"
                        width: parent.width
                        text: row.entry.title
                        textFormat: Text.PlainText
                        font: Proto.sans(15, Font.Medium)
                        color: Proto.ink
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                    Text {
                        objectName: "queueSection.detail"
                        width: parent.width
                        text: row.entry.detail
                        textFormat: Text.PlainText
                        font: Proto.sans(12)
                        color: row.entry.failed ? Proto.trim : Proto.ink3
                        wrapMode: Text.Wrap
                        elide: Text.ElideRight
                        maximumLineCount: 2
                    }
                }
                Row {
                    id: controls

                    anchors.right: parent.right
                    anchors.rightMargin: 28
                    y: 14
                    spacing: 12

                    Text {
                        objectName: "queueSection.stage"
                        visible: !row.entry.done && !row.entry.failed
                        text: row.entry.stage.toUpperCase()
                        font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.4)
                        color: Proto.trim
                    }
                    Repeater {
                        model: row.entry.done ? [{
                                "name": "open",
                                "text": "ОТКРЫТЬ"
                            }] : row.entry.failed ? [{
                                    "name": "retry",
                                    "text": "ПОВТОРИТЬ"
                                }, {
                                    "name": "remove",
                                    "text": "УБРАТЬ"
                                }] : [{
                                    "name": "cancel",
                                    "text": "ОТМЕНИТЬ"
                                }]

                        Text {
                            required property var modelData

                            objectName: "queueSection." + modelData.name
                            text: modelData.text
                            font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.4)
                            color: modelData.name === "retry" ? Proto.trim : modelData.name === "open" ? Proto.ink2
                                                                                                         : hover.hovered ? Proto.ink2 : Proto.ink3
                            Accessible.role: Accessible.Button
                            Accessible.name: text
                            MouseArea {
                                anchors.fill: parent
                                cursorShape: Qt.PointingHandCursor
                                onClicked: {
                                    const id = row.entry.id;
                                    if (parent.modelData.name === "open")
                                        section.queue.open(id);
                                    else if (parent.modelData.name === "retry")
                                        section.queue.retry(id);
                                    else
                                        section.queue.cancel(id);
                                }
                            }
                        }
                    }
                }
                Rectangle {
                    anchors.bottom: parent.bottom
                    width: parent.width
                    height: 1
                    color: Qt.alpha(Proto.hair, 0.5)
                }
            }
        }
    }
}
