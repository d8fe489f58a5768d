import QtQuick
import Sorvel.Proto.Design

// A mirrored history of the input level: 48 values, the newest on the right, pushed 30 times a
// second as level^0.55; an upper line in the theme's trim colour, a fainter lower one.
Canvas {
    id: wave

    property real level: 0
    property var history: new Array(48).fill(0)

    function push() {
        const next = wave.history.slice(1);
        next.push(Math.pow(Math.max(0, Math.min(1, wave.level)), 0.55));
        wave.history = next;
        requestPaint();
    }

    Timer {
        interval: 33
        repeat: true
        running: wave.visible
        onTriggered: wave.push()
    }

    onPaint: {
        const context = getContext("2d");
        context.reset();
        const n = wave.history.length;
        const step = width / (Math.max(n, 2) - 1);
        const middle = height * 0.5;
        const span = height * 0.45;
        context.lineWidth = 1.4;
        context.lineCap = "round";
        for (const side of [-1, 1]) {
            context.beginPath();
            for (let i = 0; i < n; ++i) {
                const envelope = Math.sqrt(Math.sin(i / n * Math.PI));
                const y = middle + side * span * wave.history[i] * envelope;
                if (i === 0)
                    context.moveTo(0, y);
                else
                    context.lineTo(step * i, y);
            }
            context.strokeStyle = side < 0 ? Proto.trim : Qt.alpha(Proto.trim, 0.45);
            context.stroke();
        }
    }
}
