import QtQuick
import QtTest
import Sorvel.Proto.Captions

Item {
    id: root
    width: 800
    height: 300

    QtObject {
        id: captions
        property string visible: ""
        property string clock: "00:00"
        property real level: 0
        property int stops: 0
        function stop() { stops += 1 }
    }
    QtObject {
        id: consent
        property bool isAllowed: false
        property int withdrawals: 0
        function withdraw() { withdrawals += 1; isAllowed = false }
    }
    LiveCaptionsPanel {
        id: panel
        x: 40
        y: 40
        captions: captions
        consent: consent
    }

    TestCase {
        name: "LiveCaptionsPanel"
        when: windowShown

        function find(name) {
            return findChild(panel, name)
        }
        function init() {
            captions.visible = ""
            captions.clock = "00:00"
            captions.stops = 0
            consent.isAllowed = false
            consent.withdrawals = 0
        }

        function test_sizeAndPlaceholder() {
            compare(panel.width, 720)
            compare(panel.height, 132)
            const caption = find("caption")
            compare(caption.text, "Слушаю")
            verify(panel.placeholder)
            captions.visible = "Добрый день"
            compare(caption.text, "Добрый день")
            verify(!panel.placeholder)
            verify(caption.color !== Qt.color("transparent"))
        }

        function test_theAssistantsAccessIsShownAndCanBeWithdrawn() {
            verify(find("consentLabel").visible)
            verify(!find("consentButton").visible)
            consent.isAllowed = true
            verify(find("consentButton").visible)
            verify(!find("consentLabel").visible)
            mouseClick(find("consentButton"))
            compare(consent.withdrawals, 1)
            verify(find("consentLabel").visible)
        }

        function test_labels() {
            const labels = []
            function collect(item) {
                if (item.text !== undefined && typeof item.text === "string") labels.push(item.text)
                for (let i = 0; i < item.children.length; ++i) collect(item.children[i])
            }
            collect(panel)
            verify(labels.indexOf("ЖИВЫЕ СУБТИТРЫ") >= 0, labels)
            verify(labels.indexOf("AI НЕ ВИДИТ") >= 0, labels)
            verify(labels.indexOf("AI ВИДИТ · ВЫКЛЮЧИТЬ") >= 0, labels)
        }

        function test_theClockKeepsItsWidthAsItCounts() {
            const clock = find("clock")
            captions.clock = "11:11"
            const narrow = clock.width
            captions.clock = "00:00"
            compare(clock.width, narrow)
            captions.clock = "62:05"
            compare(clock.width, narrow)
        }

        function test_theStopButtonStops() {
            mouseClick(find("stopButton"))
            compare(captions.stops, 1)
        }

        function test_aLongTextKeepsItsNewestWordsInView() {
            let words = []
            for (let i = 0; i < 80; ++i) words.push("слово" + i)
            captions.visible = words.join(" ")
            const caption = find("caption")
            const lines = caption.parent
            verify(caption.implicitHeight > lines.height)
            // The text's last line sits at the bottom of the three shown.
            compare(caption.y + caption.implicitHeight, lines.height)
            verify(lines.clip)
            verify(lines.height <= 3 * caption.lineStep + 0.5)
        }
    }
}
