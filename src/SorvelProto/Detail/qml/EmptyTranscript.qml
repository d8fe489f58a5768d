import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// Why a record has no transcript: the cause's symbol, title and sentence.
Column {
    id: empty

    property string symbol
    property string title
    property string sentence

    objectName: "detail.emptyTranscript"
    spacing: 8
    padding: 22
    leftPadding: 28
    rightPadding: 28

    Row {
        spacing: 8
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: empty.symbol
            pointSize: 11
            weight: Font.Medium
            color: Proto.trim
        }
        Text {
            objectName: "detail.emptyTranscript.title"
            anchors.verticalCenter: parent.verticalCenter
            text: empty.title
            font: SorvelDesign.tracked(Proto.sans(10, Font.DemiBold), 1.6)
            color: Proto.trim
        }
    }
    Text {
        width: empty.width - 56
        text: empty.sentence
        textFormat: Text.PlainText
        font: Proto.sans(13)
        lineHeight: 1.3
        color: Proto.ink2
        wrapMode: Text.Wrap
    }
}
