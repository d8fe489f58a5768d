import QtQuick
import QtQuick.Layouts
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The floating bar in which the user picks the colour theme: the set menu, the set's background
// swatches, its trim swatches, and a sample of lane text on the lane colour. Each showing starts
// on the bright set. ThemeBarModel decides; this lays out.
Item {
    id: bar

    objectName: "themeBar"
    implicitWidth: capsule.width + 198
    implicitHeight: capsule.height + 16

    ThemeBarModel {
        id: themes
    }

    component Swatch: ProtoButton {
        id: swatch

        property color swatchColor
        property bool selected: false
        property bool ring: false
        property string hint

        pressScale: 0.92
        implicitWidth: 27
        implicitHeight: 27
        Accessible.name: hint
        Accessible.selected: selected

        Item {
            width: 27
            height: 27
            scale: swatch.hovered ? 1.12 : 1

            Behavior on scale { NumberAnimation { duration: 160; easing.type: Easing.OutCubic } }

            Rectangle {
                anchors.centerIn: parent
                width: 21
                height: 21
                radius: 10.5
                color: swatch.ring ? "transparent" : swatch.swatchColor
                border.width: swatch.ring ? 2.5 : 0
                border.color: swatch.swatchColor
            }
            Rectangle {
                objectName: "swatch.ring"
                anchors.centerIn: parent
                width: 21
                height: 21
                radius: 10.5
                color: "transparent"
                border.width: 1.5
                border.color: swatch.selected ? Proto.ink : "transparent"
            }
        }
        Tip {
            text: swatch.hint
            edge: "top"
        }
    }

    Rectangle {
        id: capsule
        x: 198
        width: row.implicitWidth + 28
        height: row.implicitHeight + 22
        radius: height / 2
        color: Qt.alpha(Proto.nav, 0.94)
        border.width: 1
        border.color: Qt.alpha(Proto.ink, 0.12)

        // A click on the bar stays with it.
        MouseArea {
            anchors.fill: parent
        }

        RowLayout {
            id: row
            anchors.centerIn: parent
            spacing: 12

            ProtoMenu {
                id: setMenu
                objectName: "themeBar.set"
                implicitHeight: 28
                implicitWidth: setLabel.implicitWidth + 28
                items: [
                    MenuItem {
                        title: themes.sets[0].title
                        checked: themes.sets[0].checked
                        action: () => themes.chooseSet(themes.sets[0].key)
                    },
                    MenuItem {
                        title: themes.sets[1].title
                        checked: themes.sets[1].checked
                        action: () => themes.chooseSet(themes.sets[1].key)
                    },
                    MenuItem {
                        title: themes.sets[2].title
                        checked: themes.sets[2].checked
                        action: () => themes.chooseSet(themes.sets[2].key)
                    },
                    MenuItem {
                        title: themes.sets[3].title
                        checked: themes.sets[3].checked
                        action: () => themes.chooseSet(themes.sets[3].key)
                    },
                    MenuItem {
                        title: themes.sets[4].title
                        checked: themes.sets[4].checked
                        action: () => themes.chooseSet(themes.sets[4].key)
                    },
                    MenuItem {
                        title: themes.sets[5].title
                        checked: themes.sets[5].checked
                        action: () => themes.chooseSet(themes.sets[5].key)
                    }
                ]

                background: Rectangle {
                    radius: height / 2
                    color: Qt.alpha(Proto.ink, 0.12)
                }
                RowLayout {
                    id: setLabel
                    anchors.centerIn: parent
                    spacing: 6
                    Text {
                        text: themes.setName
                        color: Proto.ink
                        font: Proto.sans(12, Font.Medium)
                    }
                    SymbolImage {
                        name: "chevron.down"
                        pointSize: 8
                        weight: Font.DemiBold
                        color: Proto.ink
                    }
                }
            }
            Row {
                spacing: 8
                Repeater {
                    model: themes.backgrounds
                    delegate: Swatch {
                        required property var modelData
                        required property int index
                        objectName: "themeBar.bg." + index
                        swatchColor: modelData.color
                        selected: modelData.selected
                        hint: modelData.hint
                        onClicked: themes.pickTheme(index)
                    }
                }
            }
            Rectangle {
                implicitWidth: 1
                implicitHeight: 22
                color: Qt.alpha(Proto.ink, 0.16)
            }
            Row {
                spacing: 8
                Repeater {
                    model: themes.trims
                    delegate: Swatch {
                        required property var modelData
                        required property int index
                        objectName: "themeBar.trim." + index
                        ring: true
                        swatchColor: modelData.color
                        selected: modelData.selected
                        hint: modelData.hint
                        onClicked: themes.pickTrim(index)
                    }
                }
            }
            Rectangle {
                implicitWidth: 34
                implicitHeight: 28
                radius: 14
                color: Proto.bg
                Text {
                    anchors.centerIn: parent
                    text: qsTr("Aa")
                    color: Proto.laneText
                    font: Proto.sans(14, Font.Medium)
                }
            }
        }
    }
}
