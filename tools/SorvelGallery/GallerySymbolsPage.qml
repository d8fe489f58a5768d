import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto.Design
import Sorvel.Proto
import Sorvel.Proto.Records
import Sorvel.Proto.People
import Sorvel.Meetings.Views
import Sorvel.Meetings.Recording

// Every symbol the design system names, drawn beside its name.
Rectangle {
    width: 960
    height: grid.implicitHeight + 32
    color: SorvelDesign.surface

    Grid {
        id: grid
        x: 16
        y: 16
        columns: 6
        spacing: 4
        Repeater {
            model: SorvelDesign.symbolNames()
            delegate: Row {
                required property string modelData
                width: 152
                height: 22
                spacing: 6
                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: parent.modelData
                    pointSize: 16
                    color: SorvelDesign.ink
                }
                GalleryCaption {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 128
                    elide: Text.ElideRight
                    text: parent.modelData
                }
            }
        }
    }
}
