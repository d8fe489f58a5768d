import QtQuick
import Sorvel.DesignSystem
import Sorvel.Proto.Design

// A square check symbol in the accent when on, dim when off.
SymbolImage {
    property bool on: false

    name: on ? "checkmark.square.fill" : "square"
    pointSize: 12
    color: on ? Proto.trim : Proto.ink3
}
