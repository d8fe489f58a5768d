import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Sorvel.Proto.Design
import Sorvel.Proto.People

// The floating panel that takes a speaker's picture from the desktop's contacts: search by name,
// a click on a row stores that photo. Its caller presents it and closes it on closed().
Item {
    id: picker

    property string name
    // The person's id, "" for a speaker no person stands behind.
    property string person
    property string query: ""
    readonly property var shown: {
        SpeakerFaces.contacts
        return SpeakerFaces.shownRows(query)
    }
    // "loading", "failure", "empty" or "list".
    readonly property string state_: SpeakerFaces.loadingContacts ? "loading"
                                     : SpeakerFaces.contactsFailure.length > 0 ? "failure"
                                     : shown.length === 0 ? "empty" : "list"

    signal closed()

    width: 420
    implicitWidth: 420
    implicitHeight: column.implicitHeight
    height: implicitHeight

    Component.onCompleted: SpeakerFaces.requestContacts()

    DropShadow {
        cached: true
        anchors.fill: frame
        source: frame
        color: Qt.rgba(0, 0, 0, 0.5)
        radius: 30
        samples: 61
        horizontalOffset: 0
        verticalOffset: 12
    }

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 16
        color: Proto.read
        border.width: 1
        border.color: Proto.hair
        clip: true

        ColumnLayout {
            id: column
            anchors.left: parent.left
            anchors.right: parent.right
            spacing: 0

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 20
                Layout.bottomMargin: 14
                spacing: 6

                Text {
                    text: "Кто это?"
                    font: Proto.sans(20, Font.Medium)
                    color: Proto.ink
                }
                Text {
                    objectName: "explanation"
                    Layout.fillWidth: true
                    text: "Фотография возьмётся из твоих контактов и останется на этом компьютере. Имя спикера не меняется - это " + picker.name + "."
                    textFormat: Text.PlainText
                    font: Proto.sans(12)
                    color: Proto.ink2
                    wrapMode: Text.Wrap
                }
            }

            Item {
                Layout.fillWidth: true
                Layout.preferredHeight: 40

                TextField {
                    id: search
                    objectName: "search"
                    anchors.fill: parent
                    anchors.leftMargin: 20
                    anchors.rightMargin: 20
                    placeholderText: "Поиск по имени"
                    placeholderTextColor: Proto.ink3
                    font: Proto.sans(14)
                    color: Proto.ink
                    background: null
                    leftPadding: 0
                    rightPadding: 0
                    text: picker.query
                    onTextEdited: picker.query = text
                }
                Hair {
                    anchors.bottom: parent.bottom
                    color: Qt.alpha(Proto.hair, Proto.hair.a * 0.5)
                }
            }

            Text {
                objectName: "note"
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 16
                Layout.bottomMargin: 16
                visible: picker.state_ !== "list"
                text: picker.state_ === "loading" ? "Спрашиваю контакты…"
                      : picker.state_ === "failure" ? SpeakerFaces.contactsFailure
                      : "Контактов с фотографией не нашлось."
                textFormat: Text.PlainText
                font: Proto.sans(12)
                color: Proto.ink3
                wrapMode: Text.Wrap
                horizontalAlignment: Text.AlignLeft
            }

            ListView {
                id: rows
                objectName: "rows"
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(contentHeight, 320)
                visible: picker.state_ === "list"
                clip: true
                interactive: contentHeight > height
                boundsBehavior: Flickable.StopAtBounds
                model: picker.state_ === "list" ? picker.shown : []
                delegate: AbstractButton {
                    id: row
                    objectName: "contact-" + modelData.id
                    width: rows.width
                    height: 46
                    background: null
                    onClicked: {
                        SpeakerFaces.pick(modelData.id, picker.person, picker.name)
                        picker.closed()
                    }

                    RowLayout {
                        anchors.fill: parent
                        anchors.leftMargin: 20
                        anchors.rightMargin: 20
                        spacing: 12

                        Item {
                            Layout.preferredWidth: 30
                            Layout.preferredHeight: 30
                            Image {
                                id: photo
                                anchors.fill: parent
                                source: modelData.source
                                sourceSize: Qt.size(60, 60)
                                fillMode: Image.PreserveAspectCrop
                                visible: false
                            }
                            Rectangle {
                                id: photoMask
                                anchors.fill: parent
                                radius: 15
                                visible: false
                            }
                            OpacityMask {
                                anchors.fill: parent
                                source: photo
                                maskSource: photoMask
                            }
                            Rectangle {
                                anchors.fill: parent
                                radius: 15
                                color: "transparent"
                                border.width: 1
                                border.color: Proto.hair
                            }
                        }
                        Text {
                            text: modelData.name
                            textFormat: Text.PlainText
                            font: Proto.sans(14)
                            color: Proto.ink
                        }
                        Item {
                            Layout.fillWidth: true
                            Layout.minimumWidth: 0
                        }
                    }
                    Hair {
                        anchors.bottom: parent.bottom
                        color: Qt.alpha(Proto.hair, Proto.hair.a * 0.4)
                    }
                }
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.topMargin: 12
                Layout.bottomMargin: 12

                Item {
                    Layout.fillWidth: true
                }
                SettingButton {
                    objectName: "close"
                    title: "Закрыть"
                    kind: "quiet"
                    enabled: true
                    onClicked: picker.closed()
                }
            }
        }
    }
}
