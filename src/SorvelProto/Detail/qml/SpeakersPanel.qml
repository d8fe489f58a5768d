import QtQuick

// Stand-in for the record's speakers panel until the speaker screens land (`SpeakersPanel(itemID:)`).
Item {
    property int itemID
    objectName: "detail.speakersPanel"
    implicitHeight: 56
}
