import QtQuick
import QtTest

// The suite's test case: it finds the views' items and presses them as a person does, once the
// view has made them, laid them out and let them come to rest. On a loaded machine the view may
// be well behind the model: a ListView makes its rows, and a layout places its children, only when
// the window next polishes, and a row just added still slides in. A click before then lands where
// the item is not yet (on a neighbour, or on nothing).
TestCase {
    // What the views do after the model has changed, on a loaded two-core machine.
    readonly property int viewCeiling: 30000

    // The item of that name inside `within`, once the view has made it.
    function child(within, name) {
        let found = null;
        tryVerify(() => (found = findChild(within, name)) !== null, viewCeiling, name);
        return found;
    }

    // Whether the item and every item around it have been laid out since they last changed.
    function laidOut(item) {
        for (let at = item; at; at = at.parent) {
            if (isPolishScheduled(at))
                return false;
        }
        return true;
    }

    // A click on the item (at its centre, or at x, y) once it is shown, laid out and has stood
    // still for 0.1 s of the event loop running (any animation moving it would have moved it).
    function press(item, x, y) {
        verify(item, "nothing to press");
        let place = "";
        let since = 0;
        tryVerify(() => {
            const at = item.mapToItem(null, 0, 0);
            const now = [at.x, at.y, item.width, item.height].join(" ");
            if (now !== place) {
                place = now;
                since = Date.now();
            }
            return item.visible && laidOut(item) && Date.now() - since >= 100;
        }, viewCeiling, "pressable: " + item.objectName);
        mouseClick(item, x, y);
    }
}
