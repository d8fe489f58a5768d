import QtQuick

// The ids of the cards a list draws, changed in place as the feed changes, so a new card leaves
// the other cards' views (and the list's scroll position) as they are; `byID` gives each row its
// card. With `fades`, a row whose card left the feed stays, marked `leaving`, until its view has
// faded out and calls `leave`; rows added after the first cards are marked `entering`.
ListModel {
    id: rows

    // Card maps of AssistantViews.
    property var cards: []
    // Whether rows come and go with motion; turned off, rows still leaving go at once.
    property bool fades: false
    property bool filled: false
    // Ids of leaving rows that have faded out.
    property var faded: []
    readonly property var byID: {
        const found = {};
        for (const card of cards)
            found[card.id] = card;
        return found;
    }

    onCardsChanged: sync()
    onFadesChanged: if (!fades) dropLeaving()
    Component.onCompleted: sync()

    function sync() {
        const ids = cards.map(card => card.id);
        for (let i = count - 1; i >= 0; --i) {
            const row = get(i);
            if (row.leaving || ids.indexOf(row.cardID) >= 0)
                continue;
            if (fades && filled)
                setProperty(i, "leaving", true);
            else
                remove(i);
        }
        let at = 0;
        for (const id of ids) {
            while (at < count && get(at).leaving)
                ++at;
            if (at >= count || get(at).cardID !== id)
                insert(at, {cardID: id, leaving: false, entering: fades && filled});
            ++at;
        }
        // What is left over came from a reordering, not from a card leaving.
        for (let i = count - 1; i >= at; --i)
            if (!get(i).leaving)
                remove(i);
        filled = true;
    }

    // The leaving row of this card has faded out; it goes after the calling view's animation has
    // returned, since going destroys that view.
    function leave(cardID) {
        faded = faded.concat([cardID]);
        Qt.callLater(rows.dropFaded);
    }
    function dropFaded() {
        for (let i = count - 1; i >= 0; --i)
            if (get(i).leaving && faded.indexOf(get(i).cardID) >= 0)
                remove(i);
        faded = [];
    }

    function dropLeaving() {
        for (let i = count - 1; i >= 0; --i)
            if (get(i).leaving)
                remove(i);
    }
}
