import QtQuick
import QtQuick.Controls.Basic
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Meetings.Views

// Where the open meeting stands between a draft and a summary in memory, and its one next step.
Rectangle {
    id: reviewCard
    required property MeetingsShellModel shell
    readonly property var card: shell.reviewCard
    readonly property color tint: SorvelDesign[card.tint]

    implicitHeight: row.implicitHeight + 24
    radius: 12
    color: SorvelDesign.surface
    border.width: 1
    border.color: SorvelDesign.line

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 14
        anchors.rightMargin: 14
        anchors.topMargin: 12
        anchors.bottomMargin: 12
        spacing: 12

        Rectangle {
            implicitWidth: 28
            implicitHeight: 28
            radius: 14
            color: Qt.alpha(reviewCard.tint, 0.1)
            SorvelIcon {
                anchors.centerIn: parent
                name: reviewCard.card.iconName
                size: 16
                strokeWidth: 1.5
                color: reviewCard.tint
            }
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 5
            Text {
                objectName: "reviewTitle"
                Layout.fillWidth: true
                text: reviewCard.card.title
                font: SorvelDesign.body(13, Font.DemiBold)
                color: SorvelDesign.ink
                wrapMode: Text.Wrap
            }
            Text {
                Layout.fillWidth: true
                text: reviewCard.card.message
                font: SorvelDesign.body(12)
                color: SorvelDesign.ink3
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                objectName: "reviewError"
                visible: reviewCard.card.errorText !== ""
                Layout.fillWidth: true
                text: reviewCard.card.errorText
                textFormat: Text.PlainText
                font: SorvelDesign.body(12)
                color: SorvelDesign.accent
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            TextField {
                objectName: "reviewTitleField"
                visible: reviewCard.card.showsTitleField
                enabled: reviewCard.card.titleFieldEnabled
                Layout.fillWidth: true
                Layout.topMargin: 3
                implicitHeight: 34
                leftPadding: 10
                rightPadding: 10
                placeholderText: "Название встречи"
                placeholderTextColor: SorvelDesign.ink3
                font: SorvelDesign.body(13)
                color: SorvelDesign.ink
                text: reviewCard.card.titleInput
                onTextEdited: reviewCard.shell.listStore && reviewCard.shell.listStore.detailTitleChanged(text)
                background: Rectangle {
                    radius: 8
                    color: SorvelDesign.bg
                    border.width: 1
                    border.color: SorvelDesign.line
                }
            }
        }
        SorvelButton {
            id: primary
            objectName: "reviewPrimary"
            // Disabled reads as dimmed, as the system draws it.
            opacity: enabled ? 1 : 0.5
            visible: reviewCard.card.action !== undefined
            enabled: reviewCard.card.buttonEnabled
            variant: "primary"
            size: "small"
            text: reviewCard.card.buttonLabel ?? ""
            onClicked: reviewCard.shell.pressReviewAction()
            contentItem: Row {
                spacing: 7
                BusyIndicator {
                    visible: reviewCard.card.isBusy === true
                    running: visible
                    width: 14
                    height: 14
                    anchors.verticalCenter: parent.verticalCenter
                }
                SorvelIcon {
                    visible: reviewCard.card.isBusy !== true
                    anchors.verticalCenter: parent.verticalCenter
                    name: reviewCard.card.buttonIcon ?? "cloud"
                    size: 14
                    color: SorvelDesign.bg
                    strokeWidth: 1.5
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: primary.text
                    font: primary.font
                    color: primary.foreground
                }
            }
        }
    }
}
