import QtQuick

// A search that matched nothing, with the way back to the whole list.
LaneEmptyPanel {
    property string query
    // The subtitle with the query as typed, from the lane's rules.
    property string text
    signal clear

    objectName: "laneNoResults"
    symbol: "magnifyingglass"
    title: "Ничего не нашлось"
    subtitle: text
    buttonTitle: "ОЧИСТИТЬ"
    onActivated: clear()
}
