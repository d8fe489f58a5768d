import QtQuick

// The ids of the cards a list draws, changed in place as the feed changes, so a new card leaves
// the other cards' views (and the list's scroll position) as they are; `byID` gives each row its
// card.
ListModel {
    id: rows

    // Card maps of AssistantViews.
    property var cards: []
    readonly property var byID: {
        const found = {};
        for (const card of cards)
            found[card.id] = card;
        return found;
    }

    onCardsChanged: sync()
    Component.onCompleted: sync()

    function sync() {
        const ids = cards.map(card => card.id);
        for (let i = count - 1; i >= 0; --i)
            if (ids.indexOf(get(i).cardID) < 0)
                remove(i);
        for (let i = 0; i < ids.length; ++i) {
            if (i < count && get(i).cardID === ids[i])
                continue;
            insert(i, {cardID: ids[i]});
        }
        while (count > ids.length)
            remove(count - 1);
    }
}
