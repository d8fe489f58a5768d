import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto
import Sorvel.Proto.Design

// The add screen's news block: the header with its spinner and hide button, the loading, empty
// and error rows, up to three columns of cards and "Показать ещё N". It fetches each time it
// comes on screen, and on each later activation of the application once the window allows.
Item {
    id: section

    property var news: NewsState
    property bool expanded: false
    property var selected: null
    readonly property int columns: NewsState.columnCount(width - 56)
    readonly property var shownArticles: expanded || news.count <= 3 ? news.articles : news.articles.slice(0, 3)

    visible: !news.isDismissed
    implicitHeight: visible ? stack.implicitHeight : 0

    Component.onCompleted: if (!news.isDismissed) news.requestRefresh(true)
    onVisibleChanged: if (visible && !news.isDismissed) news.requestRefresh(true)
    Connections {
        target: Qt.application
        function onStateChanged() {
            if (!section.news.isDismissed && Qt.application.state === Qt.ApplicationActive)
                section.news.requestRefresh(false);
        }
    }

    Rectangle {
        width: parent.width
        height: 1
        color: Qt.alpha(Proto.hair, 0.5)
    }

    Column {
        id: stack
        width: parent.width
        leftPadding: 28
        rightPadding: 28
        topPadding: 22
        bottomPadding: 22
        spacing: 14
        readonly property real inner: width - 56

        Item {
            width: stack.inner
            height: Math.max(label.implicitHeight, hide.implicitHeight)
            SectionLabel {
                id: label
                anchors.verticalCenter: parent.verticalCenter
                text: "Новости SORVEL"
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                BusyIndicator {
                    objectName: "news.spinner"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: section.news.isLoading
                    running: visible
                    implicitWidth: 16
                    implicitHeight: 16
                }
                IconButton {
                    id: hide
                    objectName: "news.hide"
                    name: "xmark"
                    hint: "Скрыть новости до следующего запуска"
                    Accessible.name: "Скрыть новости до следующего запуска"
                    onClicked: section.news.isDismissed = true
                }
            }
        }

        // No articles: the error, the loading line or the empty line.
        Item {
            visible: section.news.count === 0
            width: stack.inner
            height: visible ? Math.max(stateText.implicitHeight, emptyRetry.implicitHeight) : 0
            Text {
                id: stateText
                objectName: "news.stateText"
                anchors.verticalCenter: parent.verticalCenter
                text: section.news.error !== "" ? section.news.error
                                                : section.news.isLoading ? "Загружаю новости…" : "Здесь будут новости SORVEL"
                textFormat: Text.PlainText
                font: Proto.sans(13)
                color: Proto.ink3
            }
            SettingButton {
                id: emptyRetry
                objectName: "news.retry"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                visible: section.news.error !== ""
                title: "Повторить"
                onClicked: section.news.requestRefresh(true)
            }
        }

        Grid {
            id: grid
            objectName: "news.grid"
            visible: section.news.count > 0
            width: stack.inner
            columns: section.columns
            columnSpacing: 14
            rowSpacing: 14
            readonly property real cell: (width - (columns - 1) * 14) / columns
            Repeater {
                model: section.shownArticles
                NewsCard {
                    required property var modelData
                    required property int index
                    objectName: "news.card." + index
                    width: grid.cell
                    article: modelData
                    onClicked: section.selected = modelData
                }
            }
        }

        CapsButton {
            objectName: "news.more"
            visible: section.news.count > 3
            kind: "quiet"
            title: NewsState.moreTitle(section.news.count, section.expanded)
            onClicked: section.expanded = !section.expanded
        }

        // Articles and an error: the cards of the earlier success stay above.
        Row {
            visible: section.news.count > 0 && section.news.error !== ""
            spacing: 8
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: section.news.error
                textFormat: Text.PlainText
                font: Proto.sans(12)
                color: Proto.ink3
            }
            SettingButton {
                objectName: "news.retryBelow"
                title: "Повторить"
                onClicked: section.news.requestRefresh(true)
            }
        }
    }

    Loader {
        active: section.selected !== null
        sourceComponent: NewsArticleScreen {
            article: section.selected
            visible: true
            onClosed: section.selected = null
        }
    }
}
