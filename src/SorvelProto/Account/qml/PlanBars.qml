import QtQuick
import Sorvel.Proto
import Sorvel.Proto.Design

// The session and weekly bars with an estimate, or a waiting line until the server has answered.
Item {
    id: panel

    objectName: "planBars"

    implicitWidth: 360
    implicitHeight: (UsageViews.known ? bars.implicitHeight : waiting.implicitHeight) + 32

    Text {
        id: waiting
        objectName: "planBars.waiting"
        visible: !UsageViews.known
        x: 28
        y: 16
        width: panel.width - 56
        text: "Объём уточняется: сервер ещё не ответил. Запись и расшифровка на это не смотрят."
        font: Proto.sans(12)
        lineHeightMode: Text.FixedHeight
        lineHeight: 15 + 3
        color: Proto.ink3
        wrapMode: Text.Wrap
    }
    Column {
        id: bars
        visible: UsageViews.known
        x: 28
        y: 16
        width: panel.width - 56
        spacing: 12

        PlanBar {
            objectName: "planBars.session"
            width: parent.width
            title: "СЕССИЯ"
            remaining: UsageViews.sessionLeft
            note: UsageViews.sessionNote
        }
        PlanBar {
            objectName: "planBars.week"
            width: parent.width
            title: "НЕДЕЛЯ"
            remaining: UsageViews.weekLeft
            note: UsageViews.weekNote
        }
        Text {
            objectName: "planBars.estimate"
            visible: UsageViews.estimate !== ""
            width: parent.width
            text: UsageViews.estimate
            font: Proto.sans(11)
            lineHeightMode: Text.FixedHeight
            lineHeight: 14 + 2
            color: Proto.ink3
            wrapMode: Text.Wrap
        }
    }
}
