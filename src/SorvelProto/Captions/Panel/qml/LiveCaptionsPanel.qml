import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto.Design
import Sorvel.Proto.Captions

// The floating captions panel: the mark, the title, the clock, whether the assistant sees the
// captions, the level wave and the stop button, then the newest caption text.
Item {
    id: panel

    // The live captions: visible, clock, level and stop().
    required property QtObject captions
    // The assistant's live consent: isAllowed and withdraw().
    required property QtObject consent
    // Moving the window by its background.
    signal dragStarted

    readonly property string shownText: CaptionsText.line(captions.visible)
    readonly property bool placeholder: CaptionsText.isPlaceholder(captions.visible)
    readonly property alias captionText: caption

    width: CaptionsText.panelWidth
    height: CaptionsText.panelHeight
    implicitWidth: width
    implicitHeight: height

    Rectangle {
        id: background
        anchors.fill: parent
        radius: 18
        color: Qt.alpha(Proto.nav, 0.97)
        border.width: 1
        border.color: Qt.alpha(Proto.ink, 0.16)

        DragHandler {
            target: null
            onActiveChanged: if (active) panel.dragStarted()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.leftMargin: 20
        anchors.rightMargin: 20
        anchors.topMargin: 16
        anchors.bottomMargin: 16
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 10

            SorvelLogo {
                size: 15
                color: Proto.ink2
                markOnly: true
            }
            Text {
                text: "ЖИВЫЕ СУБТИТРЫ"
                font: SorvelDesign.tracked(Proto.sans(9, Font.DemiBold), 2)
                color: Proto.ink3
            }
            // Digits of equal width, so the clock does not shift as it counts.
            Row {
                id: clock
                objectName: "clock"
                readonly property real digitWidth: digits.advanceWidth
                Repeater {
                    model: panel.captions.clock.split("")
                    delegate: Text {
                        required property string modelData
                        width: modelData >= "0" && modelData <= "9" ? clock.digitWidth : implicitWidth
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData
                        font: Proto.sans(11, Font.Medium)
                        color: Proto.ink3
                    }
                }
                TextMetrics {
                    id: digits
                    font: Proto.sans(11, Font.Medium)
                    text: "0"
                }
            }
            Item {
                Layout.fillWidth: true
                Layout.minimumWidth: 8
            }
            ProtoButton {
                id: seeing
                objectName: "consentButton"
                visible: panel.consent.isAllowed
                pressScale: 0.95
                leftPadding: 9
                rightPadding: 9
                implicitHeight: 24
                Accessible.name: seeingLabel.text
                background: Rectangle {
                    radius: height / 2
                    color: Qt.alpha(Proto.trim, 0.16)
                }
                onClicked: panel.consent.withdraw()

                Row {
                    anchors.centerIn: parent
                    spacing: 5
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 6
                        height: 6
                        radius: 3
                        color: Proto.trim
                    }
                    Text {
                        id: seeingLabel
                        anchors.verticalCenter: parent.verticalCenter
                        text: CaptionsText.consentLabel(true)
                        font: SorvelDesign.tracked(Proto.sans(9, Font.DemiBold), 0.8)
                        color: Proto.ink
                    }
                }
            }
            Row {
                objectName: "consentLabel"
                visible: !panel.consent.isAllowed
                spacing: 4
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "lock.fill"
                    pointSize: 9
                    weight: Font.DemiBold
                    color: Proto.ink3
                }
                Text {
                    id: blindLabel
                    anchors.verticalCenter: parent.verticalCenter
                    text: CaptionsText.consentLabel(false)
                    font: SorvelDesign.tracked(Proto.sans(9, Font.DemiBold), 0.8)
                    color: Proto.ink3
                }
            }
            LiveWave {
                Layout.preferredWidth: 60
                Layout.preferredHeight: 14
                level: panel.captions.level
            }
            CaptionsStopButton {
                objectName: "stopButton"
                size: 26
                onClicked: panel.captions.stop()
            }
        }

        // Three lines at most, the newest words in view: a longer text slides up under the clip.
        Item {
            id: lines
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(caption.implicitHeight, 3 * caption.lineStep)
            clip: true

            Text {
                id: caption
                objectName: "caption"
                readonly property real lineStep: metrics.lineSpacing + 4
                width: parent.width
                y: Math.min(0, lines.height - implicitHeight)
                text: panel.shownText
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                lineHeightMode: Text.FixedHeight
                lineHeight: lineStep
                font: Proto.sans(17)
                color: panel.placeholder ? Proto.ink3 : Proto.ink
            }
            FontMetrics {
                id: metrics
                font: Proto.sans(17)
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
