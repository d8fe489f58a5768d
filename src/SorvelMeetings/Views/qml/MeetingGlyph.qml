import QtQuick

// A meeting's seeded drawing: five points joined by lines, with dots on them.
Canvas {
    id: glyph
    property int seed: 0
    property color color: "black"

    onSeedChanged: requestPaint()
    onColorChanged: requestPaint()
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()

    onPaint: {
        const ctx = getContext("2d");
        ctx.reset();
        const points = [];
        for (let i = 0; i < 5; ++i)
            points.push({
                "x": width * ((19 * seed + 17 * i) % 44 + 18) / 80,
                "y": height * ((23 * seed + 13 * i) % 44 + 18) / 80
            });
        ctx.strokeStyle = Qt.alpha(glyph.color, 0.55);
        ctx.lineWidth = 1.2;
        ctx.lineCap = "round";
        ctx.lineJoin = "round";
        ctx.miterLimit = 10;
        for (let i = 0; i < 4; ++i) {
            ctx.beginPath();
            ctx.moveTo(points[i].x, points[i].y);
            ctx.lineTo(points[i + 1].x, points[i + 1].y);
            ctx.stroke();
        }
        for (let i = 0; i < 5; ++i) {
            ctx.beginPath();
            ctx.fillStyle = Qt.alpha(glyph.color, i % 2 === 0 ? 0.95 : 0.7);
            ctx.arc(points[i].x, points[i].y, 3, 0, 2 * Math.PI);
            ctx.fill();
        }
    }
}
