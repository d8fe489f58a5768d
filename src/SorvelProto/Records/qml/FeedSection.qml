import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto.Design
import Sorvel.Proto.Records

// The feed of recent records at the foot of the add screen: its heading with a counter, the
// in-progress strip, a line while the library is empty, one row per listed record and the
// control that lists all of them or the first eight again. The host gives the title and the
// shared library.
Column {
    id: section

    property string title
    property alias library: feedModel.library
    readonly property FeedModel feed: feedModel
    property WorkingStripModel stripModel: ownStrip

    width: parent ? parent.width : implicitWidth

    FeedModel {
        id: feedModel
    }
    WorkingStripModel {
        id: ownStrip
    }

    Item {
        id: header
        objectName: "header"
        width: section.width
        height: 22 + headerRow.implicitHeight + 10

        RowLayout {
            id: headerRow
            x: 28
            y: 22
            width: parent.width - 56
            spacing: 8

            SectionLabel {
                text: section.title
                Layout.fillWidth: true
            }
            Text {
                objectName: "counter"
                text: section.feed.counter
                font: Proto.sans(11, Font.Normal)
                color: Proto.ink3
            }
        }
    }

    WorkingStrip {
        width: section.width
        model: section.stripModel
    }

    Item {
        objectName: "emptyLine"
        visible: section.feed.count === 0
        width: section.width
        height: emptyText.implicitHeight + 18

        Text {
            id: emptyText
            x: 28
            width: parent.width - 56
            text: "Пока пусто - положи файл или запиши созвон"
            font: Proto.sans(13, Font.Normal)
            color: Proto.ink3
            wrapMode: Text.Wrap
        }
    }

    Repeater {
        objectName: "rows"
        model: section.feed.rows
        delegate: FeedRow {
            width: section.width
            feed: section.feed
        }
    }

    Item {
        objectName: "expandControl"
        visible: section.feed.showsExpandControl
        width: section.width
        height: 40

        CapsButton {
            objectName: "expandButton"
            x: 20
            anchors.verticalCenter: parent.verticalCenter
            kind: "quiet"
            title: section.feed.expandTitle
            onClicked: section.feed.toggleExpanded()
        }
        Hair {
            anchors.bottom: parent.bottom
            color: Qt.alpha(Proto.hair, Proto.hair.a * 0.5)
        }
    }

    add: Transition {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: 240
            easing.type: Easing.OutCubic
        }
    }
}
