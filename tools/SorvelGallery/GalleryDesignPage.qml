import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto.Design
import Sorvel.Proto
import Sorvel.Proto.Records
import Sorvel.Proto.People
import Sorvel.Meetings.Views
import Sorvel.Meetings.Recording

// The design system's controls in their states, in each appearance.
Rectangle {
    width: 820
    height: column.implicitHeight + 48
    color: SorvelDesign.bg

    Column {
        id: column
        x: 24
        y: 24
        width: 772
        spacing: 18

        GalleryCaption { text: "SorvelButton: primary, ghost, danger, subtle × small, medium, large" }
        Repeater {
            model: ["small", "medium", "large"]
            delegate: Row {
                required property string modelData
                spacing: 10
                Repeater {
                    model: ["primary", "ghost", "danger", "subtle"]
                    delegate: SorvelButton {
                        required property string modelData
                        variant: modelData
                        size: parent.modelData
                        text: "Сохранить"
                    }
                }
            }
        }
        GalleryCaption { text: "SorvelSystemButton (the system-style mapping): primary, ghost, danger, subtle" }
        Row {
            spacing: 10
            Repeater {
                model: ["primary", "ghost", "danger", "subtle"]
                delegate: SorvelSystemButton {
                    required property string modelData
                    variant: modelData
                    size: "small"
                    text: "Готово"
                }
            }
        }
        GalleryCaption { text: "SorvelPill in six tones" }
        Row {
            spacing: 8
            Repeater {
                model: ["neutral", "accent", "accent2", "accent3", "accent4", "accent5"]
                delegate: SorvelPill {
                    required property string modelData
                    tone: modelData
                    title: modelData
                    systemImage: modelData === "accent2" ? "checkmark" : ""
                }
            }
        }
        GalleryCaption { text: "StatusBadge in four tones" }
        Row {
            spacing: 8
            StatusBadge { title: "Черновик"; tone: "neutral" }
            StatusBadge { title: "Готово"; tone: "success"; showsIndicator: true }
            StatusBadge { title: "Обработка"; tone: "warning"; showsIndicator: true; isPulsing: true }
            StatusBadge { title: "Ошибка"; tone: "danger"; showsIndicator: true }
        }
        GalleryCaption { text: "SorvelField with SorvelTextField; the second one focused" }
        Row {
            spacing: 16
            SorvelField {
                label: "Название"
                hint: "Видно только вам"
                SorvelTextField { width: 300; placeholderText: "Встреча с командой" }
            }
            SorvelField {
                label: "Почта"
                SorvelTextField {
                    id: focused
                    width: 300
                    text: "anna@example.ru"
                    Component.onCompleted: textField.forceActiveFocus()
                }
            }
        }
        GalleryCaption { text: "SorvelSegmentedControl, second option selected" }
        SorvelSegmentedControl {
            width: 420
            options: [{ id: 1, label: "День" }, { id: 2, label: "Неделя" }, { id: 3, label: "Месяц" }]
            selection: 2
        }
        GalleryCaption { text: "SorvelSkeletonList, three rows" }
        SorvelSkeletonList { width: 420; rows: 3; gap: 8; rowHeight: 14; radius: 7 }
        GalleryCaption { text: "SorvelRecordingStrip: recording with pause; busy; idle without pause" }
        Row {
            spacing: 16
            SorvelRecordingStrip {
                timerText: "12:34"
                mainButton: ({ glyph: "stopSquare", tone: "accent", isEnabled: true, isActive: true, accessibilityLabel: "Стоп" })
                pauseButton: ({ glyph: "icon", icon: "pause", tone: "secondary", isEnabled: true, accessibilityLabel: "Пауза" })
            }
            SorvelRecordingStrip {
                timerText: "00:00"
                mainButton: ({ glyph: "stopSquare", tone: "ink", isBusy: true, accessibilityLabel: "Стоп" })
            }
            SorvelRecordingStrip {
                timerText: "1:02:03"
                mainButton: ({ glyph: "icon", icon: "record", tone: "accent", accessibilityLabel: "Запись" })
            }
        }
    }
}
