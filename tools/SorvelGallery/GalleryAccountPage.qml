import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto.Design
import Sorvel.Proto
import Sorvel.Proto.Records
import Sorvel.Proto.People
import Sorvel.Meetings.Views
import Sorvel.Meetings.Recording

// The account views that later screens host, over the usage windows main.cpp sets.
Rectangle {
    width: 1260
    height: 760
    color: Proto.read

    Column {
        x: 24
        y: 24
        width: 520
        spacing: 18

        GalleryCaption { text: "PlanBars, LimitHint" }
        PlanBars { width: 420 }
        LimitHint { width: 420 }
        GalleryCaption { text: "LimitFork" }
        LimitFork { width: 520 }
        GalleryCaption { text: "NeedsAccount" }
        NeedsAccount {
            width: 520
            action: "собрать саммари своей записи"
            because: "Расшифровка идёт на этом компьютере, а саммари собирает сервер: ему нужен текст встречи и модель, которой здесь нет. Саммари записи-знакомства можно посмотреть прямо сейчас."
        }
    }
    Column {
        x: 580
        y: 24
        spacing: 18

        GalleryCaption { text: "SupportPanel, OfflineBadge" }
        SupportPanel {}
        OfflineBadge {}
    }
    Rectangle {
        x: 940
        y: 24
        width: 300
        height: 520
        color: Proto.bg

        OfflineLaneNotice {
            width: parent.width
        }
        EmptyLibraryLane {
            y: 30
            width: parent.width
            height: parent.height - 30
        }
    }
}
