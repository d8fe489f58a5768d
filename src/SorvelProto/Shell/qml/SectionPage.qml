import QtQuick
import QtQuick.Controls.Basic

// One page of a section slot: shows the view the slot names while it is the slot's current page,
// and keeps that view while it leaves.
Loader {
    id: page

    property StackView slot
    property string view
    readonly property bool current: StackView.status === StackView.Active
                                    || StackView.status === StackView.Activating

    // Shows the view's file made with those properties (none for an empty file); a view in the
    // file shown already stays as it is.
    function show(file, properties) {
        if (String(source) !== String(file))
            setSource(file, properties);
    }

    transformOrigin: slot && !slot.goingDown ? Item.Bottom : Item.Top

    Binding on view {
        when: page.current && page.slot !== null
        value: page.slot ? page.slot.view : ""
        restoreMode: Binding.RestoreNone
    }
}
