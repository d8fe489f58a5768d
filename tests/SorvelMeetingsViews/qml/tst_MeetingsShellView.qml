import QtQuick
import QtTest
import Sorvel.Meetings.Views

// The meetings window over the real list store and the meetings double: the list, the typed
// delete, the detail with its graph, review, copy and export.
Item {
    id: root
    width: 1200
    height: 900

    Component {
        id: shellComponent
        MeetingsShellView {
            width: root.width
            height: root.height
        }
    }

MeetingsTestCase {
    id: testCase
    name: "MeetingsShellView"
    when: windowShown

    function makeShell() {
        world.restart();
        const view = createTemporaryObject(shellComponent, root, {"listStore": world.listStore});
        verify(view);
        tryVerify(() => view.shell.rows.ids().length === 4, 10000);
        return view;
    }

    function requestCount(line) {
        return world.requests().filter(r => r === line).length;
    }

    // Pastes text into a field, as a user's edit.
    function paste(field, text) {
        world.setClipboardText(text);
        field.forceActiveFocus();
        keySequence(StandardKey.Paste);
    }

    function openRowMenu(view, id) {
        const row = child(view, "row-" + id);
        const menu = child(row, "rowMenu");
        press(menu);
        const popup = findChild(menu, "meetingActionsPopup");
        tryCompare(popup, "opened", true);
        return menu;
    }

    function openDeleteSheet(view, id) {
        const menu = openRowMenu(view, id);
        press(child(menu, "deleteEntry"));
        const sheet = child(view, "deleteSheet");
        tryCompare(sheet, "opened", true);
        return sheet;
    }

    function confirmDelete(view) {
        const field = child(view, "deleteConfirmationField");
        const confirm = child(view, "deleteConfirm");
        compare(confirm.enabled, false);
        paste(field.textField, "Удалить ");
        tryCompare(confirm, "enabled", true);
        press(confirm);
    }

    function openMeeting(view, id) {
        press(child(child(view, "row-" + id), "rowOpen"));
        tryCompare(view.shell, "region", "detail");
        tryCompare(view.shell, "detailLowerArea", "content", 10000);
    }

    function test_rowsNewestFirstWithTheCountsLineAndNarrowing() {
        const view = makeShell();
        compare(view.shell.rows.ids(), ["m3", "m1", "m2", "m4"]);
        compare(child(view, "listSubtitle").text, "4 встреч · 1 обрабатывается · вся история сохранена в граф памяти");
        const search = child(view, "searchField");
        search.forceActiveFocus();
        keyClick("2");
        keyClick("0");
        keyClick("2");
        keyClick("6");
        keyClick("-");
        keyClick("0");
        keyClick("2");
        tryVerify(() => view.shell.rows.ids().length === 1);
        compare(view.shell.rows.ids(), ["m4"]);
        press(child(view, "pill-shared"));
        tryVerify(() => view.shell.rows.ids().length === 0);
        compare(child(view, "emptyTitle").text, "Ничего не нашлось");
        press(child(view, "searchClear"));
        compare(view.shell.query, "");
        compare(child(view, "emptyTitle").text, "Встреч пока нет");
        press(child(view, "pill-archive"));
        tryCompare(child(view, "meetingRows"), "count", 1);
        compare(view.shell.rows.ids(), ["m4"]);
        const archivePill = child(view, "pill-archive");
        compare(findChild(archivePill, "pillCount").text, "1");
    }

    function test_aFailedFirstLoadShowsTheErrorStateAndItsRetryLoads() {
        world.restart();
        world.failList(500);
        const view = createTemporaryObject(shellComponent, root, {"listStore": world.listStore});
        const state = child(view, "listLoadError");
        tryCompare(state, "visible", true, 10000);
        verify(findChild(state, "loadErrorMessage").text !== "");
        world.failList(0);
        press(child(state, "loadErrorRetry"));
        tryVerify(() => view.shell.rows.ids().length === 4, 10000);
        compare(state.visible, false);
    }

    function test_aProcessingRowDoesNotOpen() {
        const view = makeShell();
        const open = child(child(view, "row-m3"), "rowOpen");
        compare(open.enabled, false);
        press(open);
        wait(50);
        compare(view.shell.region, "list");
        compare(requestCount("GET /v4/api/meetings/m3"), 0);
    }

    function test_aRowDeleteThroughTheTypedSheetReachesTheServer() {
        const view = makeShell();
        openDeleteSheet(view, "m2");
        confirmDelete(view);
        tryVerify(() => requestCount("DELETE /v4/api/meetings/m2") === 1, 10000);
        tryVerify(() => view.shell.rows.ids().indexOf("m2") < 0, 10000);
        compare(child(view, "deleteSheet").opened, false);
        compare(world.listStore.isDeleteConfirmationPresented, false);
    }

    function test_aFailedDeleteRetriesThroughTheSheetForTheSameMeeting() {
        const view = makeShell();
        world.failDeletes(500);
        openDeleteSheet(view, "m2");
        confirmDelete(view);
        const banner = child(view, "deleteErrorBanner");
        tryCompare(banner, "visible", true, 10000);
        verify(findChild(banner, "bannerMessage").text.startsWith(
                   "Не удалось удалить встречу. Локальный файл не тронут. "));
        compare(view.shell.rows.ids().indexOf("m2") >= 0, true);
        world.failDeletes(0);
        press(child(banner, "bannerRetry"));
        tryCompare(child(view, "deleteSheet"), "opened", true);
        confirmDelete(view);
        tryVerify(() => requestCount("DELETE /v4/api/meetings/m2") === 2, 10000);
        tryVerify(() => view.shell.rows.ids().indexOf("m2") < 0, 10000);
    }

    function test_escapeCancelsTheSheet() {
        const view = makeShell();
        const sheet = openDeleteSheet(view, "m4");
        paste(child(view, "deleteConfirmationField").textField, "уд");
        tryCompare(world.listStore, "deleteConfirmationText", "уд");
        keyClick(Qt.Key_Escape);
        tryCompare(sheet, "opened", false);
        compare(world.listStore.isDeleteConfirmationPresented, false);
        compare(world.listStore.deleteConfirmationText, "");
        compare(requestCount("DELETE /v4/api/meetings/m4"), 0);
    }

    function test_theDetailShowsItsHeaderAndTheGraphChoiceGoesToTheStore() {
        const view = makeShell();
        openMeeting(view, "m1");
        compare(child(view, "detailTitle").text, "Планёрка отдела продаж");
        compare(child(view, "memoryChip").text, "ждет вашей проверки");
        tryVerify(() => child(view, "detailMeta").text.endsWith(" · ожидает проверки · Работа и планы"), 10000);
        compare(child(view, "headerGraphChip").visible, true);
        const picker = child(view, "graphPicker");
        tryCompare(picker, "enabled", true);
        press(picker);
        const popup = findChild(picker, "graphPopup");
        tryCompare(popup, "opened", true);
        press(child(popup.contentItem, "graph-g2"));
        tryCompare(findChild(picker, "graphFace"), "text", "Личное");
        verify(child(view, "detailMeta").text.endsWith(" · Личное"));
        press(child(view, "backToList"));
        tryCompare(view.shell, "region", "list");
        compare(view.shell.transcriptPlayer.isAvailable, false);
    }

    function test_theReviewCardFinalisesWithItsProgressAndError() {
        const view = makeShell();
        openMeeting(view, "m1");
        const card = child(view, "reviewCard");
        compare(card.visible, true);
        const primary = child(view, "reviewPrimary");
        compare(primary.text, "Сформировать и сохранить");
        world.failFinalize(500);
        world.holdFinalize(true);
        press(primary);
        tryCompare(primary, "text", "Сохраняю");
        compare(primary.enabled, false);
        compare(child(view, "reviewTitle").text, "Сохраняю встречу в память");
        world.holdFinalize(false);
        tryCompare(child(view, "reviewError"), "visible", true, 10000);
        compare(primary.text, "Сформировать и сохранить");
        compare(primary.enabled, true);
        verify(world.requests().some(r => r.startsWith("POST ") && r.endsWith("/finalize")));
    }

    function test_exportWritesTheFileAndCopyPutsTheTranscriptOnTheClipboard() {
        const view = makeShell();
        openMeeting(view, "m1");
        world.setClipboardText("прежнее");
        press(child(view, "copyTranscript"));
        const transcript = "Speaker 1 · 0:05\nПривет всем\n\nSpeaker 2 · 0:12\nНачнём с отчёта";
        compare(world.clipboardText(), transcript);
        const menu = child(view, "detailMenu");
        press(menu);
        tryCompare(findChild(menu, "meetingActionsPopup"), "opened", true);
        press(child(menu, "exportTranscriptEntry"));
        tryCompare(child(view, "savedNote"), "text", "Сохранено: Планёрка-отдела-продаж-transcript.txt", 10000);
        compare(world.readExported(), transcript);
    }

    function test_aPreviewShowsItsOwnMeetingsAndSendsNothing() {
        world.restart();
        ignoreWarning("staticMeetings: an entry without an id and a title is left out");
        const view = createTemporaryObject(shellComponent, root, {"staticMeetings": [
            {"id": "p1", "title": "Старый созвон", "status": "cancelled", "created_at": "2026-01-01T10:00:00Z"},
            {"id": "p2", "title": "Свежая запись", "status": "transcribing", "created_at": "2026-03-01T10:00:00Z"},
            {"status": "done"}
        ]});
        compare(view.shell.rows.ids(), ["p2", "p1"]);
        compare(child(view, "listSubtitle").text, "2 встреч · 1 обрабатывается · вся история сохранена в граф памяти");
        compare(child(child(view, "pill-archive"), "pillCount").text, "1");
        compare(child(child(view, "row-p2"), "rowStatus").title, "обрабатывается");
        press(child(child(view, "row-p1"), "rowOpen"));
        compare(view.shell.region, "list");
        compare(child(view, "deleteSheet").opened, false);
        compare(world.requests(), []);

        const empty = createTemporaryObject(shellComponent, root, {"staticMeetings": []});
        compare(child(empty, "listSubtitle").text, "Вся история встреч будет сохранена в граф памяти.");
        compare(child(empty, "emptyTitle").text, "Встреч пока нет");
    }

    function test_aStatusBadgeLeavesWithTheStatusItLastShowed() {
        const view = makeShell();
        const badge = child(child(view, "row-m2"), "rowStatus");
        compare(badge.title, "в памяти");
        compare(badge.visible, true);
        world.setMeetingStatus("m2", "");
        world.listStore.refreshTapped();
        tryCompare(badge, "shown", false, 10000);
        // Fading out, it still reads as before rather than as an empty badge.
        compare(badge.title, "в памяти");
        tryCompare(badge, "visible", false);
        world.setMeetingStatus("m2", "cancelled");
        world.listStore.refreshTapped();
        tryCompare(badge, "shown", true, 10000);
        compare(badge.title, "архив");
        tryCompare(badge, "opacity", 1);
    }
}
}
