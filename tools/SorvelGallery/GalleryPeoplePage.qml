import QtQuick
import QtQuick.Controls.Basic
import Sorvel.DesignSystem
import Sorvel.Proto.Design
import Sorvel.Proto
import Sorvel.Proto.Records
import Sorvel.Proto.People
import Sorvel.Meetings.Views
import Sorvel.Meetings.Recording

// The speakers' avatars, the voice model's line in each state and the contacts picker.
Rectangle {
    width: 960
    height: 640
    color: Proto.read

    Column {
        x: 24
        y: 24
        spacing: 14

        GalleryCaption { text: "SpeakerAvatar: a person's picture; initials plain and tinted; an emoji; 24, 36 and 56" }
        Row {
            spacing: 12
            SpeakerAvatar { name: "Анна Петрова"; size: 56 }
            SpeakerAvatar { name: "борис"; size: 56 }
            SpeakerAvatar { name: "Вера"; size: 56; tint: "#e0a060" }
            SpeakerAvatar { name: "😀 Смайл"; size: 56; tint: "#7ab0e0" }
            SpeakerAvatar { name: ""; size: 36 }
            SpeakerAvatar { name: "Глеб"; size: 24; tint: "#a0d080" }
        }
        GalleryCaption { text: "VoiceModelLine: downloading, loading, failed" }
        VoiceModelLine {
            width: 420
            status: ({ failed: false, quietLine: "Загружаю модель голосов · 42%", failureLine: "" })
        }
        VoiceModelLine {
            width: 420
            status: ({ failed: false, quietLine: "Готовлю модель голосов…", failureLine: "" })
        }
        VoiceModelLine {
            width: 420
            status: ({ failed: true, quietLine: "", retry: function() {},
                       failureLine: "Узнавание голосов не работает. Зеркало не отдало модель голосов." })
        }
    }

    ContactsPicker {
        x: 500
        y: 24
        name: "Собеседник 2"
    }
}
