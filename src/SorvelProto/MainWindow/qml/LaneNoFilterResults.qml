import QtQuick

// A list section that is empty while others hold records.
LaneEmptyPanel {
    signal reset

    objectName: "laneNoFilterResults"
    title: "В этом разделе пусто"
    subtitle: "Записи есть в других разделах"
    buttonTitle: "ПОКАЗАТЬ ВСЕ"
    onActivated: reset()
}
