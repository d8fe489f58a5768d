import QtQuick
import Sorvel.Proto.Design

// A plain text link of the consent screen.
ProtoButton {
    id: link

    property string title

    pressScale: 0.97
    Accessible.name: title

    Text {
        text: link.title
        font: Proto.sans(12)
        color: Proto.ink3
    }
}
